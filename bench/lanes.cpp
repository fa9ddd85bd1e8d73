// Many lanes in one process: N instances made through VELAFactory, each
// connected over loopback TCP to a vela-terminal process of its own, pay as
// fast as their terminals answer for a while, each on its own thread and
// waiting with WaitResult(). For 1, 8 and 32 lanes it gives purchases per
// second, failures, p50/p99 per purchase, the threads of the process, and
// the CPU time of the process over an idle window with all lanes connected
// (goal: no failure, one thread per TCP lane, idle CPU indistinguishable
// from zero). The terminals run in processes of their own, so that the
// figures are the library's alone.
//   bench_lanes VELA_TERMINAL [paying seconds] [idle seconds]
#include "velaecr_client.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int threadCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return -1;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

// A vela-terminal process listening on a free port; stopped with the object.
class Terminal {
public:
    explicit Terminal(const char* program) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execl(program, program, "--tcp", "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        // The first line ends with ":PORT".
        std::string line;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            line += c;
        m_output = pipeFds[0];
        std::size_t colon = line.rfind(':');
        if (colon != std::string::npos)
            m_port = line.substr(colon + 1);
    }
    ~Terminal() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            close(m_output);
    }
    const std::string& port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_port;
};

struct InstanceDeleter {
    void operator()(CVELAClient* client) const { VELAFactory().destroyVELAIns(client); }
};
using Instance = std::unique_ptr<CVELAClient, InstanceDeleter>;

struct LaneFigures {
    std::vector<double> millis; // per approved purchase
    int failures = 0;
};

void payFor(CVELAClient& client, Clock::time_point until, unsigned lane, LaneFigures& figures) {
    for (unsigned k = 0; Clock::now() < until; ++k) {
        unsigned amount = 100 + lane * 1000 + k % 1000;
        Clock::time_point start = Clock::now();
        unsigned char state = 2;
        if (client.Purchase(amount, 0, 0) == 0)
            while (client.WaitResult(60000, state) == 0 && state == 2) {
            }
        unsigned paid = 0;
        if (state == 0 && client.get_Amount(paid) == 0 && paid == amount)
            figures.millis.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        else
            ++figures.failures;
    }
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

void runLanes(const char* program, int lanes, double payingSeconds, double idleSeconds) {
    std::vector<std::unique_ptr<Terminal>> terminals;
    std::vector<Instance> clients;
    for (int i = 0; i < lanes; ++i) {
        terminals.emplace_back(new Terminal(program));
        clients.emplace_back(VELAFactory().createVELAIns());
        if (terminals.back()->port().empty() || !clients.back() ||
            clients.back()->CommOpenTCP("127.0.0.1", terminals.back()->port().c_str()) != 0) {
            std::fprintf(stderr, "lane %d: no connection\n", i);
            std::exit(1);
        }
    }
    std::vector<LaneFigures> figures(static_cast<std::size_t>(lanes));
    std::atomic<int> threadsWhilePaying{0};
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(payingSeconds));
    Clock::time_point start = Clock::now();
    std::vector<std::thread> hosts;
    for (int i = 0; i < lanes; ++i)
        hosts.emplace_back([&, i] {
            payFor(*clients[static_cast<std::size_t>(i)], until, static_cast<unsigned>(i),
                   figures[static_cast<std::size_t>(i)]);
        });
    // Half-way through, every host thread pays.
    std::this_thread::sleep_for(std::chrono::duration<double>(payingSeconds / 2));
    threadsWhilePaying = threadCount();
    for (std::thread& host : hosts)
        host.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    int failures = 0;
    for (const LaneFigures& lane : figures) {
        all.insert(all.end(), lane.millis.begin(), lane.millis.end());
        failures += lane.failures;
    }
    int idleThreads = threadCount();
    double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    double idleCpu = cpuSeconds() - before;

    std::printf("%2d lanes  %7.1f purchases/s  failures %d  p50 %6.2f ms  p99 %6.2f ms  "
                "threads %d paying, %d idle  idle CPU %.3f ms in %.0f s\n",
                lanes, static_cast<double>(all.size()) / elapsed, failures,
                percentile(all, 0.5), percentile(all, 0.99), threadsWhilePaying.load(),
                idleThreads, idleCpu * 1e3, idleSeconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VELA_TERMINAL [paying seconds] [idle seconds]\n", argv[0]);
        return 2;
    }
    double paying = argc > 2 ? std::atof(argv[2]) : 5;
    double idle = argc > 3 ? std::atof(argv[3]) : 10;
    std::printf("threads: the main thread, one host thread per lane while paying, and the\n"
                "library's threads (one worker per TCP lane); idle: host threads ended\n");
    for (int lanes : {1, 8, 32})
        runLanes(argv[1], lanes, paying, idle);
    return 0;
}
