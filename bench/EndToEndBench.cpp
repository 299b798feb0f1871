// End to end against the peers: a CSV file of t and ten noisy columns turned into a PNG picture
// of the ten curves, by three programs run as children, in one run:
//   scopelix  the Release program in batch mode: the file with a channel selection of the ten
//             columns on one axis, "--savePNG out.png" and "--saveCSV <a folder>": the picture
//             is written, the CSV target is refused at once (status 4) and the program ends;
//             "scopelix+csv" the same with "--saveCSV /dev/null" (every sample formatted too)
//   kst       Kst 2 (kst2 file -x t -y c1 .. -y c10 -P p --png out.png), its ASCII reader set to
//             a header line and commas in its configuration first (with its defaults it reads no
//             field and draws an empty plot)
//   mpl       matplotlib (Agg) over pandas.read_csv, one figure of the ten curves, savefig
// Rows: 10^6 and 5 x 10^6. Each tool runs three times, the order of the tools rotated from round
// to round, each run in a fresh home folder; a tool's figure is its fastest run, its memory the
// largest peak resident size (the child's maxrss). A run counts only when its picture shows the
// ten curves: over the middle fifth of the picture's columns, the median number of separate runs
// of drawn pixels down a column is at least ten (an empty plot has its frame lines and labels
// only). The CSV files are written once into the folder "e2e" beside the benchmark's bin folder
// (SCOPELIX_E2E_DIR replaces it): about 0.1 and 0.5 GB. Before the rounds each tool runs once over
// a file of 1000 rows (not counted), and matplotlib keeps its font cache there too.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "E2EData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace e2e;

namespace {

// Rounds per size; SCOPELIX_E2E_ROUNDS gives fewer or more.
int rounds()
{
    const int given = qEnvironmentVariableIntValue("SCOPELIX_E2E_ROUNDS");
    return given > 0 ? given : 3;
}

QString matplotlibScript()
{
    const QString path = dataFolder() + QStringLiteral("/ten.py");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("import sys\n"
                   "import matplotlib\n"
                   "matplotlib.use('Agg')\n"
                   "import matplotlib.pyplot as plt\n"
                   "import pandas\n"
                   "frame = pandas.read_csv(sys.argv[1])\n"
                   "figure, axes = plt.subplots(figsize=(12.8, 9.6), dpi=100)\n"
                   "for k in range(1, 11):\n"
                   "    axes.plot(frame['t'], frame['c%d' % k], linewidth=1)\n"
                   "figure.savefig(sys.argv[2])\n");
    }
    return path;
}

// Kst's ASCII reader: field names in line 0, data from line 1, columns split at commas.
void writeKstSettings(const QString& configHome)
{
    QDir().mkpath(configHome + QStringLiteral("/kst"));
    QFile file(configHome + QStringLiteral("/kst/data.conf"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("[ASCII%20file]\n"
                   "Data%20Start=1\n"
                   "Fields%20Line=0\n"
                   "Read%20Fields=true\n"
                   "Units%20Line=0\n"
                   "Read%20Units=false\n"
                   "Column%20Type=2\n"
                   "Column%20Delimiter=\",\"\n"
                   "Use%20Dot=true\n");
    }
}

struct Outcome
{
    double seconds = -1;
    double peakMB = 0;
    int status = -1;
    std::string error;
};

// Runs the program in a fresh home folder (offscreen), output to /dev/null; waits for it and
// takes its wall time and peak resident size.
Outcome runChild(const std::vector<std::string>& argv, bool kstSettings)
{
    Outcome outcome;
    const ChildHome home;
    if (kstSettings)
        writeKstSettings(home.path("config"));
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("MPLBACKEND"), QStringLiteral("Agg"));
    // matplotlib's font cache stays from run to run, as on a desktop.
    env.insert(QStringLiteral("MPLCONFIGDIR"), dataFolder() + QStringLiteral("/mplconfig"));
    std::vector<std::string> environment;
    for (const QString& entry : env.toStringList())
        environment.push_back(QFile::encodeName(entry).toStdString());
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& item : environment)
        envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.error = "fork failed";
        return outcome;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) {
        outcome.error = "wait4 failed";
        return outcome;
    }
    const auto end = std::chrono::steady_clock::now();
    outcome.seconds = std::chrono::duration<double>(end - start).count();
    outcome.peakMB = usage.ru_maxrss / 1024.0;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// Whether the picture shows the ten curves: see the header.
int medianInkRuns(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        return 0;
    image = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<int> runs;
    for (int x = image.width() * 2 / 5; x < image.width() * 3 / 5; ++x) {
        int count = 0;
        bool inside = false;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            const int r = qRed(pixel);
            const int g = qGreen(pixel);
            const int b = qBlue(pixel);
            const int spread = std::max({ r, g, b }) - std::min({ r, g, b });
            // Drawn: opaque and coloured or dark; white, light grey grid lines and transparent
            // pixels are background.
            const bool ink = qAlpha(pixel) >= 128 && (spread > 60 || std::max({ r, g, b }) < 110);
            if (ink && !inside)
                ++count;
            inside = ink;
        }
        runs.push_back(count);
    }
    if (runs.empty())
        return 0;
    std::nth_element(runs.begin(), runs.begin() + long(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

struct Tool
{
    std::string name;
    // The command for the CSV file and the picture's path.
    std::function<std::vector<std::string>(const QString&, const QString&)> command;
    int expectedStatus;
    bool kstSettings;
};

std::vector<Tool> tools()
{
    const std::string program = SCOPELIX_PROGRAM;
    const std::string chs = QFile::encodeName(selectionFile()).toStdString();
    const std::string folder = QFile::encodeName(dataFolder()).toStdString();
    const std::string script = QFile::encodeName(matplotlibScript()).toStdString();
    const auto str = [](const QString& text) { return QFile::encodeName(text).toStdString(); };
    return {
        { "scopelix",
            [=](const QString& csv, const QString& png) {
                return std::vector<std::string> { program, str(csv), chs, "--savePNG", str(png),
                    "--saveCSV", folder };
            },
            4, false },
        { "scopelix+csv",
            [=](const QString& csv, const QString& png) {
                return std::vector<std::string> { program, str(csv), chs, "--savePNG", str(png),
                    "--saveCSV", "/dev/null" };
            },
            0, false },
        { "kst",
            [=](const QString& csv, const QString& png) {
                std::vector<std::string> args { "/usr/bin/kst2", str(csv), "-x", "t", "-P", "p" };
                for (int k = 1; k <= kColumns; ++k) {
                    args.push_back("-y");
                    args.push_back("c" + std::to_string(k));
                }
                args.push_back("--png");
                args.push_back(str(png));
                return args;
            },
            0, true },
        { "mpl",
            [=](const QString& csv, const QString& png) {
                return std::vector<std::string> { "/usr/bin/python3", script, str(csv), str(png) };
            },
            0, false },
    };
}

struct Figures
{
    double seconds = -1;
    double peakMB = 0;
};
std::map<long, std::map<std::string, Figures>>& results()
{
    static std::map<long, std::map<std::string, Figures>> all;
    return all;
}

void BM_CsvToPicture(benchmark::State& state)
{
    const long rows = long(state.range(0));
    const QString csv = csvFile(rows);
    if (csv.isEmpty()) {
        state.SkipWithError("the CSV file could not be written");
        return;
    }
    const std::vector<Tool> all = tools();
    std::map<std::string, Figures>& best = results()[rows];
    QTemporaryDir pictures;
    // A warm-up run of each tool over a small file: programs, libraries and caches in memory.
    const QString small = csvFile(1000);
    for (const Tool& tool : all)
        runChild(tool.command(small, pictures.filePath(QStringLiteral("warm-up.png"))), tool.kstSettings);
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            for (std::size_t i = 0; i < all.size(); ++i) {
                const Tool& tool = all[(i + std::size_t(round)) % all.size()];
                const QString png = pictures.filePath(
                    QStringLiteral("%1-%2.png").arg(QString::fromStdString(tool.name)).arg(round));
                const Outcome outcome = runChild(tool.command(csv, png), tool.kstSettings);
                const int inkRuns = medianInkRuns(png);
                std::printf("rows %ld round %d %-13s %8.2f s  peak %7.1f MB  status %d  ink runs %d\n",
                    rows, round, tool.name.c_str(), outcome.seconds, outcome.peakMB,
                    outcome.status, inkRuns);
                std::fflush(stdout);
                if (outcome.status != tool.expectedStatus || inkRuns < kColumns) {
                    std::printf("  not counted: %s\n",
                        outcome.status != tool.expectedStatus ? "unexpected status"
                                                              : "the picture lacks the curves");
                    continue;
                }
                Figures& figures = best[tool.name];
                if (figures.seconds < 0 || outcome.seconds < figures.seconds)
                    figures.seconds = outcome.seconds;
                figures.peakMB = std::max(figures.peakMB, outcome.peakMB);
            }
        }
    }
    for (const auto& [name, figures] : best) {
        state.counters[name + "_s"] = figures.seconds;
        state.counters[name + "_MB"] = figures.peakMB;
    }
    const auto ours = best.find("scopelix");
    if (ours != best.end() && ours->second.seconds > 0) {
        for (const char* peer : { "kst", "mpl" }) {
            const auto other = best.find(peer);
            if (other != best.end() && other->second.seconds > 0)
                state.counters[std::string(peer) + "/scopelix"] =
                    other->second.seconds / ours->second.seconds;
        }
    }
}
BENCHMARK(BM_CsvToPicture)
    ->Arg(1000000)
    ->Arg(5000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void printRatios()
{
    const auto& all = results();
    const auto small = all.find(1000000);
    const auto big = all.find(5000000);
    if (small == all.end() || big == all.end())
        return;
    for (const auto& [name, figures] : big->second) {
        const auto other = small->second.find(name);
        if (other != small->second.end() && other->second.seconds > 0 && figures.seconds > 0)
            std::printf("%-13s 5x the rows: %.2fx the time\n", name.c_str(),
                figures.seconds / other->second.seconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QtMessageHandler previous = nullptr;
    return runBenchmarksInApplication<QGuiApplication>(
        argc, argv, [](QtMsgType, const QMessageLogContext&, const QString&) {}, &previous,
        [] {
            printRatios();
            return 0;
        });
}
