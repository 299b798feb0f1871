/*
 * Builds a two-tab modal dialog from the current Settings and Sentry singletons and, on Save,
 * writes the edited values back to them. The constructor adds the Rendering tab and then the
 * Privacy tab, so each tab's index equals its SettingsTabs value. Every widget is filled from the
 * singletons when it is built. Nothing is read back until accepted runs, so Cancel leaves the
 * singletons and the stored consent untouched. Antialiasing is shown as a box index and stored as
 * a sample count, converted by aaIntToIdx and aaIdxToInt; the two factor fields go through
 * factorField and factorOf.
 */
#include "SettingsDialog.h"

#include "Locations.h"
#include "MyEnum.h"
#include "Settings.h"
#include "sentry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Bounds shared by the validator that edits a factor and by factorOf, which checks the text again
// on save.
const double minFactor = 1.0;
const double maxFactor = 5.0;

// A factor field from 1 to 5 with one decimal, in the C locale ("1.5" whatever the user's
// locale).
QLineEdit* factorField(double value, QWidget* parent)
{
    // The C locale fixes the decimal point, so the shown text and the text factorOf parses agree:
    // 1.5 shows as "1.5" and 2 as "2.0".
    auto* field = new QLineEdit(QLocale::c().toString(value, 'f', 1), parent);
    // The validator is owned by the field and is deleted with it. It still lets intermediate text
    // such as an empty field or "0" stay in the field, which is why factorOf checks the range
    // again.
    auto* validator = new QDoubleValidator(minFactor, maxFactor, 1, field);
    validator->setLocale(QLocale::c());
    field->setValidator(validator);
    return field;
}

// The field's value, or previous when its text is empty, no number or outside 1 to 5.
double factorOf(const QLineEdit* field, double previous)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(field->text().trimmed(), &ok);
    return ok && value >= minFactor && value <= maxFactor ? value : previous;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent, SettingsTabs tab)
    : QDialog(parent)
    , mTab(tab)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    tabWidget = new QTabWidget(this);
    layout->addWidget(tabWidget);
    buildRenderTab();
    buildPrivacyTab();
    // Save's accepted signal goes to this class's accepted, which stores the values and then
    // closes the dialog; Cancel only rejects.
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SettingsDialog::accepted);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);
    // The tabs were added in the order Rendering, Privacy, so the enum value is the tab's index.
    tabWidget->setCurrentIndex(int(tab));
}

// Counts how often value can be halved before it reaches 1: 8 -> 4 -> 2 -> 1 gives 3, 2 gives 1,
// and 0 and 1 give 0 (Off). 16 gives 4, which is past the box's last item.
int SettingsDialog::aaIntToIdx(int value)
{
    int index = 0;
    while (value > 1) {
        value >>= 1;
        ++index;
    }
    return index;
}

int SettingsDialog::aaIdxToInt(int index)
{
    // Index 0, and the -1 of a box with nothing selected, give 0 (Off); index 3 gives 1 << 3 = 8.
    return index <= 0 ? 0 : 1 << index;
}

void SettingsDialog::buildRenderTab()
{
    const Settings* settings = Settings::getInstance();
    renderTab = new QWidget();
    tabWidget->addTab(renderTab, QStringLiteral("Rendering"));
    auto* grid = new QGridLayout(renderTab);
    grid->setSpacing(10);

    // Widgets are created with the dialog as parent; adding them to the grid reparents them into
    // the tab.
    hardwareRenderingBox = new QCheckBox(QStringLiteral("Hardware Rendering"), this);
    hardwareRenderingBox->setChecked(settings->getHardwareRendering());
    grid->addWidget(hardwareRenderingBox, 0, 0, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Antialiasing"), this), 1, 0);
    antialiasingBox = new QComboBox(this);
    antialiasingBox->addItems(
        { QStringLiteral("Off"), QStringLiteral("2x"), QStringLiteral("4x"), QStringLiteral("8x") });
    // A value of 16 or more has no item: none is shown and Save stores 0.
    const int index = aaIntToIdx(settings->getAntialiasing());
    antialiasingBox->setCurrentIndex(index < antialiasingBox->count() ? index : -1);
    grid->addWidget(antialiasingBox, 1, 1);

    grid->addWidget(new QLabel(QStringLiteral("Scaling"), this), 2, 0);
    scaleEdit = factorField(settings->getScale(), this);
    grid->addWidget(scaleEdit, 2, 1);

    grid->addWidget(new QLabel(QStringLiteral("Line Width"), this), 3, 0);
    lineWidthEdit = factorField(settings->getLineWidth(), this);
    grid->addWidget(lineWidthEdit, 3, 1);

    gridLinesBox = new QCheckBox(QStringLiteral("Grid Lines"), this);
    gridLinesBox->setChecked(settings->getGridLines());
    grid->addWidget(gridLinesBox, 4, 0, 1, 2);

    highDpiScalingBox = new QCheckBox(QStringLiteral("High DPI Scaling"), this);
    highDpiScalingBox->setChecked(settings->getHighDpiScaling());
    grid->addWidget(highDpiScalingBox, 5, 0, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("I/O View Type"), this), 6, 0);
    viewTypeBox = new QComboBox(this);
    // The items follow the order of ViewTypeNames. Both the current index set here and the
    // ViewType saved in accepted treat an item's index as the enum's value, so the names and the
    // enum must stay in the same order.
    for (const char* name : ViewTypeNames)
        viewTypeBox->addItem(QString::fromLatin1(name));
    viewTypeBox->setCurrentIndex(int(settings->getViewType()));
    grid->addWidget(viewTypeBox, 6, 1);

    // The empty row below the last field takes the spare height, which keeps the fields at the
    // top.
    grid->setRowStretch(7, 1);
}

QString SettingsDialog::privacyNotice()
{
    return QStringLiteral(
        "<p>Privacy notice</p><p>We don't collect any personal or sensitive information.<br/>"
        "Information we track:<br/>1. In case of a crash - the program stacktrace and additional "
        "log file entries.<br/>2. In case of usage statistics - what program functions are "
        "used<br/>and how many times they are clicked.</p><p>The information is processed on "
        "<a href=\"https://sentry.io/\">Sentry</a> a bug tracking system<br/>which does fully "
        "comply with the GDPR (General Data Protection Regulation).</p><p>For more information "
        "visit <a href=\"https://sentry.io/security/\">Security and Compliance</a><br/>or ask a "
        "spokesman of VIRDAK.</p>");
}

void SettingsDialog::buildPrivacyTab()
{
    const Sentry* sentry = Sentry::getInstance();
    privacyTab = new QWidget();
    tabWidget->addTab(privacyTab, QStringLiteral("Privacy"));
    auto* grid = new QGridLayout(privacyTab);
    grid->setSpacing(10);

    auto* notice = new QLabel(privacyNotice(), this);
    notice->setOpenExternalLinks(true);
    grid->addWidget(notice, 0, 0);

    // Every report is also written into this folder; the link opens it.
    const QString folder = Locations::sentry();
    // The folder is created beforehand so the link opens an existing folder even before any report
    // has been written.
    QDir().mkpath(folder);
    // The path goes in as a fully encoded file URL, so blanks and other special characters survive
    // inside the href attribute.
    auto* logs = new QLabel(QStringLiteral("All information we send is logged and can be found "
                                           "<a href=\"%1\">here</a>")
                                .arg(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)),
        this);
    logs->setOpenExternalLinks(true);
    grid->addWidget(logs, 1, 0);

    crashReportsBox = new QCheckBox(QStringLiteral("Automatically send crash reports"), this);
    // Both boxes show the consent held by the Sentry singleton, which accepted compares against.
    crashReportsBox->setChecked(sentry->crashEnabled);
    grid->addWidget(crashReportsBox, 2, 0);

    usageStatisticsBox
        = new QCheckBox(QStringLiteral("Allow to send anonymous usage statistics"), this);
    usageStatisticsBox->setChecked(sentry->statEnabled);
    grid->addWidget(usageStatisticsBox, 3, 0);

    grid->setRowStretch(4, 1);
}

void SettingsDialog::accepted()
{
    Sentry* sentry = Sentry::getInstance();
    const bool crash = crashReportsBox->isChecked();
    const bool stat = usageStatisticsBox->isChecked();
    // The store is opened only when a switch changed. Each changed switch updates both the
    // singleton's flag and its stored value.
    if (sentry->crashEnabled != crash || sentry->statEnabled != stat) {
        QSettings store(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        store.beginGroup(QStringLiteral("V2"));
        const auto consent = [](bool on) {
            return on ? QStringLiteral("enabled") : QStringLiteral("disabled");
        };
        if (sentry->crashEnabled != crash) {
            sentry->crashEnabled = crash;
            store.setValue(QStringLiteral("crashEnabled"), consent(crash));
        }
        if (sentry->statEnabled != stat) {
            sentry->statEnabled = stat;
            store.setValue(QStringLiteral("statEnabled"), consent(stat));
        }
    }

    Settings* settings = Settings::getInstance();
    settings->setHardwareRendering(hardwareRenderingBox->isChecked());
    settings->setGridLines(gridLinesBox->isChecked());
    settings->setAntialiasing(aaIdxToInt(antialiasingBox->currentIndex()));
    // The current value is passed as previous, so an invalid field leaves the stored scale
    // unchanged.
    settings->setScale(factorOf(scaleEdit, settings->getScale()));
    settings->setHighDpiScaling(highDpiScalingBox->isChecked());
    // std::max turns the -1 of a view box with nothing selected into the first view type.
    settings->setViewType(ViewType(std::max(0, viewTypeBox->currentIndex())));
    settings->setLineWidth(factorOf(lineWidthEdit, settings->getLineWidth()));
    // accept closes the dialog with the Accepted result only after both stores have been updated.
    accept();
}
