// placetag-fuzz: runs the fuzz targets (tests/fuzz/FuzzTargets.h) in process.
//
//   placetag-fuzz TARGET|--all [--seconds S] [--runs N] [--seed N] [--crashes DIR]
//   placetag-fuzz --list
//   placetag-fuzz --check-corpus
//
// Each target first replays its corpus (tests/fuzz/corpus/TARGET/, where
// every crash found is kept as a regression input) and its built-in seeds,
// then runs new inputs mutated from them until S seconds (default
// $PLACETAG_FUZZ_SECONDS, else 2) or N inputs have passed. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer (build-asan) it finds
// memory and undefined-behaviour faults; in any build it finds crashes,
// uncaught exceptions, broken properties (abort) and hangs (10 s of CPU time
// an input).
// The input that failed is written to DIR (default ./fuzz-crashes) as
// TARGET-HASH before the process dies; the exit status is then non-zero.
// The suite makes one test of each corpus folder: --check-corpus fails
// unless every target has its folder and every folder its target.

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"
#include "support/TestEnvironment.h"

extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// What the signal handlers write out: set before each input.
const std::string* current = nullptr;
char crashPath[4096];
std::size_t crashPrefix = 0;
volatile sig_atomic_t written = 0;

void appendHex(char* at, std::uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; --i, v >>= 4) at[i] = digits[v & 15];
    at[16] = '\0';
}

// Async-signal-safe: names the file by the input's FNV-1a hash.
void writeCurrentInput(const char* kind) {
    if (written || !current) return;
    written = 1;
    std::uint64_t h = 1469598103934665603ull;
    for (char c : *current) h = (h ^ std::uint8_t(c)) * 1099511628211ull;
    std::size_t n = crashPrefix;
    for (const char* k = kind; *k && n < sizeof crashPath - 40; ++k) crashPath[n++] = *k;
    appendHex(crashPath + n, h);
    int fd = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        std::size_t done = 0;
        while (done < current->size()) {
            ssize_t w = ::write(fd, current->data() + done, current->size() - done);
            if (w <= 0) break;
            done += std::size_t(w);
        }
        ::close(fd);
    }
    const char note[] = "\nfuzz: the failing input is in ";
    (void)!::write(2, note, sizeof note - 1);
    (void)!::write(2, crashPath, std::strlen(crashPath));
    (void)!::write(2, "\n", 1);
}

void onDeath() { writeCurrentInput("crash-"); }
void onSignal(int sig) {
    writeCurrentInput(sig == SIGPROF ? "timeout-" : "crash-");
    if (sig == SIGPROF) ::_exit(3);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void installHandlers(const std::string& crashDir, const std::string& target) {
    std::string prefix = crashDir + "/" + target + "-";
    std::snprintf(crashPath, sizeof crashPath, "%s", prefix.c_str());
    crashPrefix = std::strlen(crashPath);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(onDeath);
    static char altStack[1 << 16];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_ONSTACK;
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPROF}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        // Leave the sanitizers' own handlers in place (they call onDeath).
        if (sig != SIGABRT && sig != SIGPROF && old.sa_handler != SIG_DFL) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

void runOne(const fuzz::FuzzTarget& target, const std::string& input) {
    current = &input;
    itimerval guard{};
    guard.it_value.tv_sec = 10;
    ::setitimer(ITIMER_PROF, &guard, nullptr);
    target.run(input);
    guard.it_value.tv_sec = 0;
    ::setitimer(ITIMER_PROF, &guard, nullptr);
    current = nullptr;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Options {
    std::vector<std::string> targets;
    double seconds = 2;
    long long runs = -1;
    unsigned long long seed = 0;
    std::string crashes = "fuzz-crashes";
};

int fuzzTarget(const fuzz::FuzzTarget& target, const Options& o) {
    fs::create_directories(o.crashes);
    installHandlers(o.crashes, target.name);
    std::vector<std::string> corpus;
    std::error_code ec;
    fs::path folder = testsupport::sourceDir() + "/tests/fuzz/corpus/" + target.name;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) corpus.push_back(readFile(f));
    if (target.seeds)
        for (auto& s : target.seeds()) corpus.push_back(std::move(s));
    if (corpus.empty()) corpus.push_back("");

    auto start = std::chrono::steady_clock::now();
    for (const std::string& input : corpus) runOne(target, input);

    unsigned long long seed =
        o.seed ? o.seed : std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    fuzz::Mutator mutator(seed);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.seconds);
    long long ran = 0;
    while (o.runs < 0 ? true : ran < o.runs) {
        if (o.runs < 0 && (ran & 15) == 0 && std::chrono::steady_clock::now() >= until) break;
        const std::string& base = corpus[mutator.below(corpus.size())];
        std::string input = mutator.mutate(base, corpus, target.tokens, target.shape);
        runOne(target, input);
        if (++ran % 10000 == 0) {
            double so = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("fuzz %s: %lld new inputs so far (%.0f s)\n", target.name.c_str(), ran, so);
            std::fflush(stdout);
        }
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz %s: replayed %zu corpus inputs, ran %lld new inputs in %.1f s (seed %llu), no failure\n",
                target.name.c_str(), corpus.size(), ran, took, seed);
    std::fflush(stdout);
    return 0;
}

// Names every target without a corpus folder and every folder without a
// target; 1 when there is any.
int checkCorpus() {
    const fs::path root = testsupport::sourceDir() + "/tests/fuzz/corpus";
    std::set<std::string> folders, targets;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec))
        if (e.is_directory()) folders.insert(e.path().filename().string());
    if (ec) {
        std::fprintf(stderr, "placetag-fuzz: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    for (const auto& t : fuzz::FuzzTargets::all()) targets.insert(t.name);
    int status = 0;
    for (const std::string& t : targets)
        if (!folders.count(t)) {
            std::fprintf(stderr, "placetag-fuzz: the target %s has no corpus folder %s/%s\n", t.c_str(),
                         root.c_str(), t.c_str());
            status = 1;
        }
    for (const std::string& f : folders)
        if (!targets.count(f)) {
            std::fprintf(stderr, "placetag-fuzz: the corpus folder %s/%s belongs to no target\n", root.c_str(),
                         f.c_str());
            status = 1;
        }
    if (status == 0) std::printf("placetag-fuzz: %zu targets, each with its corpus folder\n", targets.size());
    return status;
}

int usage() {
    std::fprintf(stderr,
                 "usage: placetag-fuzz TARGET|--all [--seconds S] [--runs N] [--seed N] [--crashes DIR]\n"
                 "       placetag-fuzz --list\n"
                 "       placetag-fuzz --check-corpus\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const char* s = std::getenv("PLACETAG_FUZZ_SECONDS"); s && *s) o.seconds = std::atof(s);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--list") {
            for (const auto& t : fuzz::FuzzTargets::all()) std::printf("%s\n", t.name.c_str());
            return 0;
        } else if (arg == "--check-corpus") {
            return checkCorpus();
        } else if (arg == "--all") {
            for (const auto& t : fuzz::FuzzTargets::all()) o.targets.push_back(t.name);
        } else if (arg == "--seconds" || arg == "--runs" || arg == "--seed" || arg == "--crashes") {
            const char* v = value();
            if (!v) return usage();
            if (arg == "--seconds") o.seconds = std::atof(v);
            if (arg == "--runs") o.runs = std::atoll(v);
            if (arg == "--seed") o.seed = std::strtoull(v, nullptr, 10);
            if (arg == "--crashes") o.crashes = v;
        } else if (!arg.empty() && arg[0] != '-') {
            o.targets.push_back(arg);
        } else {
            return usage();
        }
    }
    if (o.targets.empty()) return usage();
    for (const std::string& name : o.targets) {
        const fuzz::FuzzTarget* target = fuzz::FuzzTargets::find(name);
        if (!target) {
            std::fprintf(stderr, "placetag-fuzz: no target %s (see --list)\n", name.c_str());
            return 2;
        }
        if (int status = fuzzTarget(*target, o)) return status;
    }
    return 0;
}
