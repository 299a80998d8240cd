// The window's first map against a bare Qt window's, in a Chinese and a C session: both
// programs started in turns, 15 rounds each, on an X server of the benchmark's own without a
// window manager. Prints every time, the medians and whether the window stays within the goal.

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "first_map_watcher.h"
#include "private_x_server.h"
#include "temp_folder.h"

extern char** environ;

namespace {

using torvane::bench::Milliseconds;
using torvane::bench::TimeToFirstMap;

constexpr int Rounds = 15;
constexpr double MaxRatio = 1.1;

// The session's own: the machine may have no locale but C.UTF-8 compiled.
void CompileLocale(const std::string& folder, const std::string& name) {
    const std::string output = folder + "/" + name + ".UTF-8";
    std::vector<std::string> arguments{"localedef", "-i", name, "-f", "UTF-8", output};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("cannot compile the locale " + name + ".UTF-8 (localedef)");
    }
}

// This process's environment without what chooses a language or scales the window.
std::vector<std::string> SessionEnvironment(const std::string& locales, const std::string& locale) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        if (entry.starts_with("LANG") || entry.starts_with("LC_") ||
            entry.starts_with("LOCPATH=") || entry.starts_with("QT_")) {
            continue;
        }
        environment.emplace_back(entry);
    }
    environment.push_back("LC_ALL=" + locale);
    environment.push_back("LOCPATH=" + locales);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    return environment;
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

void PrintTimes(const char* name, const std::vector<double>& times) {
    std::cout << "  " << std::left << std::setw(16) << name << std::right;
    for (double time : times) {
        std::cout << ' ' << std::setw(5) << time;
    }
    std::cout << "   median " << Median(times) << " ms\n";
}

struct Verdict {
    std::string locale;
    double ratio;
};

Verdict Measure(const std::string& window, const std::string& locales, const std::string& locale) {
    const std::vector<std::string> environment = SessionEnvironment(locales, locale);
    const std::string bare = TORVANE_BARE_QT_WINDOW;
    // Once each before the rounds, so that every round finds the files in the cache.
    TimeToFirstMap(bare, environment);
    TimeToFirstMap(window, environment);

    std::vector<double> windowTimes;
    std::vector<double> bareTimes;
    for (int round = 0; round < Rounds; ++round) {
        // In turns, and each first in every other round: a drift of the machine's load falls
        // on both alike.
        if (round % 2 == 0) {
            bareTimes.push_back(TimeToFirstMap(bare, environment).count());
            windowTimes.push_back(TimeToFirstMap(window, environment).count());
        } else {
            windowTimes.push_back(TimeToFirstMap(window, environment).count());
            bareTimes.push_back(TimeToFirstMap(bare, environment).count());
        }
    }
    std::cout << "First map in " << locale << ", ms (" << Rounds << " rounds):\n"
              << std::fixed << std::setprecision(1);
    PrintTimes("the window", windowTimes);
    PrintTimes("a bare Qt window", bareTimes);
    std::cout << std::defaultfloat;
    return {locale, Median(windowTimes) / Median(bareTimes)};
}

}  // namespace

// Usage: first_map_bench [WINDOW]   (WINDOW: another build's torvane, the built one by default)
int main(int argc, char* argv[]) {
    try {
        const std::string window = argc > 1 ? argv[1] : TORVANE_WINDOW;
        const torvane::bench::PrivateXServer server;
        const torvane::testsupport::TempFolder locales;
        CompileLocale(locales.path(), "zh_CN");
        std::vector<Verdict> verdicts;
        for (const char* locale : {"zh_CN.UTF-8", "C"}) {
            verdicts.push_back(Measure(window, locales.path(), locale));
        }
        std::cout << "\nSpeed goals\n";
        for (const Verdict& verdict : verdicts) {
            std::cout << "  The window's first map vs a bare Qt window's, " << verdict.locale
                      << ", ratio " << std::fixed << std::setprecision(2) << verdict.ratio
                      << std::defaultfloat << ", goal ≤ " << MaxRatio
                      << " (wall time, medians): " << (verdict.ratio <= MaxRatio ? "met" : "MISSED")
                      << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "first_map_bench: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
