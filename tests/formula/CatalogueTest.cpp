// The formula language's names as a formula author meets them: every spelling of the alias table
// reaches its target (compared with a call of the target that bypasses the table), spellings the
// table does not list fail, and the constants are what they say.

#include "Datasource.h"
#include "FormulaEngine.h"
#include "FormulaTestSupport.h"
#include "MyChannel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

// An IO with a null first argument and an empty fourth string, holding the given samples.
MyIO io(const QString& name, IOType type, std::vector<double> values)
{
    return MyIO(nullptr, name, type, QString(), std::move(values));
}

// 16 samples, 100 Hz: a is a sampled sine with an offset, b a positive ramp.
class Catalogue : public ::testing::Test
{
protected:
    // The formula engine is started once for the whole suite, not once per test.
    static void SetUpTestSuite() { startFormulaEngine(); }

    void SetUp() override
    {
        // t is in seconds at 100 Hz, 0 to 0.15. a lies between 0.25 (at i = 6) and 2.25 (at i =
        // 2), so a/3 stays inside the domain of asin and acos. b runs from 0.5 to 15.5 and is
        // positive, as sqrt, ln and log need.
        std::vector<double> t;
        for (int i = 0; i < 16; ++i) {
            t.push_back(i * 0.01);
            mA.push_back(1.5 + std::sin(2 * M_PI * i / 8.0) + 0.25 * std::cos(2 * M_PI * i / 4.0));
            mB.push_back(0.5 + i);
        }
        // The three IOs are appended as one batch, under the names the formulas use.
        mSource.append(std::vector<MyIO> { io(QStringLiteral("t"), IOType::Double, t),
            io(QStringLiteral("a"), IOType::Double, mA),
            io(QStringLiteral("b"), IOType::Double, mB) });
    }

    // Every call makes a new channel over mSource. The tests read its results straight away.
    QSharedPointer<MyChannel> evaluate(const QString& formula)
    {
        return QSharedPointer<MyChannel>::create(&mSource, formula);
    }

    std::vector<double> mA;
    std::vector<double> mB;
    TestSource mSource { QStringLiteral("cat") };
};

// Exact comparison, except that NaN matches NaN (a NaN never equals itself under ==). Vectors of
// different lengths never match.
bool sameValues(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i]))))
            return false;
    }
    return true;
}

} // namespace

TEST_F(Catalogue, EverySpellingReachesItsTarget)
{
    // Each row runs the target directly to get the expected result, then runs each spelling with
    // the same arguments and compares values and type name.
    const struct
    {
        const char* spellings;
        const char* target; // called on "res" (or a builtin) without the table
        const char* arguments;
    } rows[] = {
        { "Pow POW", "pow", "a, 2" },
        { "sqrt Sqrt SQRT", "res.sqrt", "b" },
        { "lnot Lnot LNOT", "res.inv", "a" },
        { "sin Sin SIN", "res.sin", "a" },
        { "cos Cos COS", "res.cos", "a" },
        { "tan Tan TAN", "res.tan", "a" },
        { "asin Asin ASIN", "res.asin", "a/3" },
        { "acos Acos ACOS", "res.acos", "a/3" },
        { "atan Atan ATAN", "res.atan", "a" },
        { "atan2 Atan2 ATAN2", "res.atan2", "a, b" },
        { "exp Exp EXP", "res.exp", "a" },
        { "Abs ABS", "abs", "a-2" },
        { "ln Ln LN", "res.ln", "b" },
        { "log Log LOG", "res.log", "b" },
        { "min Min MIN", "res.min", "a" },
        { "max Max MAX", "res.max", "a" },
        { "avg Avg AVG", "res.avg", "a" },
        { "rms Rms RMS", "res.rms", "a" },
        { "dutycycle DutyCycle", "res.duty", "a" },
        { "frequency Frequency", "res.freq", "a" },
        { "diff Diff DIFF", "res.diff", "a" },
        { "int Int INT", "res.integral", "a" },
        { "t1 T1", "res.t1", "a, 0.05" },
        { "filtfiltt1 FiltFiltT1 FILTFILTT1", "res.filtfiltt1", "a, 0.05" },
        { "highpass1 Highpass1 HighPass1 HIGHPASS1", "res.highpass1", "a, 5.0" },
        { "bandpass2 Bandpass2 BandPass2 BANDPASS2", "res.bandpass2", "a, 0.7, 12.5" },
        { "bandrejection2 Bandrejection2 BandRejection2 BANDREJECTION2", "res.bandrejection2",
            "a, 0.7, 12.5" },
        { "FourierSpectrumFast", "res.fourierspectrum", "a" },
        { "FourierFrequencyFast", "res.fourierfrequency", "a" },
        { "fourierspectrum FourierSpectrum", "res.fourierspectrumfactor", "a" },
        { "fourierspectrumslow FourierSpectrumSlow", "res.fourierspectrumslow", "a" },
        { "fourierreal FourierReal", "res.fourierreal", "a" },
        { "fourierimag FourierImag", "res.fourierimag", "a" },
        { "fourierseries FourierSeries", "res.fourierseries", "a, b" },
        { "fourierfrequency FourierFrequency", "res.fourierfrequency", "a" },
        { "histogram Histogram", "res.histogram", "a" },
        { "histogramrange HistogramRange", "res.histogramrange", "a" },
        { "windowrectangular WindowRectangular", "res.windowrectangular", "a" },
        { "windowhann WindowHann", "res.windowhann", "a" },
        { "windowhamming WindowHamming", "res.windowhamming", "a" },
        { "windowblackmanharris WindowBlackmanHarris", "res.windowblackmanharris", "a" },
        { "windowflattop WindowFlatTop", "res.windowflattop", "a" },
        { "toBool ToBool", "res.toBool", "a-2" },
        { "toInt ToInt", "res.toInt", "a" },
        { "toDouble ToDouble", "res.toDouble", "a" },
        // The lists of complex numbers, compared through one of their values.
        { "FourierRealImagFast", "res.fourierrealimag", "a)[1].imag+(0" },
        { "fourierrealimag FourierRealImag", "res.fourierrealimagfactor", "a)[1].imag+(0" },
    };
    // 123 names in the table, minus 5 window names and 2 constants, leaves 116 function spellings.
    // That is the count the rows must add up to.
    int checked = 0;
    for (const auto& row : rows) {
        // The argument text is pasted between parentheses. "a)[1].imag+(0" thus turns "f(...)"
        // into "f(a)[1].imag+(0)", a plain number taken from bin 1 of the list.
        const QString arguments = QLatin1String(row.arguments);
        auto expected =
            evaluate(QLatin1String(row.target) + QLatin1Char('(') + arguments + QLatin1Char(')'));
        ASSERT_TRUE(expected->isValid()) << row.target << ": " << qPrintable(expected->getError());
        // The spellings of a row are split at single spaces.
        for (const QString& spelling : QString::fromLatin1(row.spellings).split(QLatin1Char(' '))) {
            SCOPED_TRACE(spelling.toStdString());
            auto actual = evaluate(spelling + QLatin1Char('(') + arguments + QLatin1Char(')'));
            EXPECT_EQ(actual->getError(), QString());
            EXPECT_TRUE(sameValues(actual->getArray(), expected->getArray()));
            EXPECT_EQ(actual->getTypename(), expected->getTypename());
            ++checked;
        }
    }
    // Every name of the table that stands for a function (the window names and the two numbers
    // are checked below).
    EXPECT_EQ(checked, 123 - 5 - 2);
}

TEST_F(Catalogue, UnlistedSpellingsFail)
{
    // Case variants the table does not list, a name reached only through "res", and the constants
    // in capitals. Each must fail with the interpreter's unknown-name message.
    for (const char* formula : { "sQRT(a)", "Dutycycle(a)", "DUTYCYCLE(a)", "FREQUENCY(a)",
             "Fourierspectrum(a)", "FOURIERSPECTRUM(a)", "fourierrealimagslow(a)", "PI", "E" }) {
        SCOPED_TRACE(formula);
        auto result = evaluate(QLatin1String(formula));
        EXPECT_FALSE(result->isValid());
        EXPECT_TRUE(result->getError().startsWith(QLatin1String("Message: name '")))
            << qPrintable(result->getError());
    }
    // Reached through "res" only.
    EXPECT_TRUE(evaluate(QStringLiteral("len(res.fourierrealimagslow(a))"))->isValid());
}

TEST_F(Catalogue, WindowNamesAndConstants)
{
    // A bare window name as the second argument must give the same spectrum as its quoted name
    // passed to the target.
    for (const char* window : { "rectangular", "hann", "hamming", "blackmanharris", "flattop" }) {
        SCOPED_TRACE(window);
        auto byName = evaluate(QStringLiteral("FourierSpectrum(a, %1)").arg(QLatin1String(window)));
        auto quoted = evaluate(
            QStringLiteral("res.fourierspectrumfactor(a, '%1')").arg(QLatin1String(window)));
        EXPECT_EQ(byName->getError(), QString());
        EXPECT_TRUE(sameValues(byName->getArray(), quoted->getArray()));
        EXPECT_FALSE(byName->getArray().empty());
    }
    // A constant is spread over all 16 samples of the time axis.
    EXPECT_EQ(evaluate(QStringLiteral("pi"))->getArray(), std::vector<double>(16, M_PI));
    EXPECT_EQ(evaluate(QStringLiteral("e"))->getArray(), std::vector<double>(16, M_E));
}

TEST_F(Catalogue, FourierRealImagIsAListOfComplexNumbers)
{
    // The one-sided spectrum of n values: bin k is (2/n) * sum a_j e^(-2 pi i j k / n) inside,
    // (1/n) * sum a_j at 0.
    const int n = static_cast<int>(mA.size());
    // bin1 and mean are computed by hand, as the comment above describes, for comparison with the
    // formula's results.
    std::complex<double> bin1;
    double mean = 0;
    for (int j = 0; j < n; ++j) {
        bin1 += mA[j] * std::polar(1.0, -2 * M_PI * j / n);
        mean += mA[j] / n;
    }
    bin1 *= 2.0 / n;
    const struct
    {
        const char* formula;
        double value;
    } rows[] = {
        { "len(FourierRealImag(a))", double(n / 2 + 1) },
        { "FourierRealImag(a)[1].real", bin1.real() },
        { "FourierRealImag(a)[1].imag", bin1.imag() },
        { "FourierRealImag(a)[0].real", mean },
        { "abs(FourierRealImag(a)[1])", std::abs(bin1) },
    };
    // Each formula gives one number, spread over 16 samples, so only the first sample is compared,
    // to within 1e-12.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.formula);
        auto result = evaluate(QLatin1String(row.formula));
        ASSERT_EQ(result->getError(), QString());
        ASSERT_EQ(result->getArray().size(), 16u);
        EXPECT_NEAR(result->getArray().front(), row.value, 1e-12);
    }
    // The list itself is no signal.
    auto list = evaluate(QStringLiteral("FourierRealImag(a)"));
    // A list of complex numbers cannot become the channel's samples. The error comes from
    // MyVectorWrapper.set.
    EXPECT_FALSE(list->isValid());
    EXPECT_TRUE(
        list->getError().startsWith(QLatin1String("Message: MyVectorWrapper.set(): no overload")))
        << qPrintable(list->getError());
}
