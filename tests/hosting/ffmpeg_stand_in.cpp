// Stands in for ffmpeg in the broadcaster's tests. Told what to do through
// the environment it inherits:
//   STANDIN_RECORD       file to write its pid and then its arguments, one a line
//   STANDIN_STDOUT       text written to standard output at once
//   STANDIN_STDERR_BYTES that many bytes of error lines, then STANDIN_STDERR_LAST
//   STANDIN_WAIT         "term": run until SIGTERM (then note "SIGTERM" in the
//                        record and exit 255 like ffmpeg);
//                        "ignore": ignore SIGTERM and run until killed
//   STANDIN_EXIT         exit code otherwise (default 0)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t terminated = 0;

void onTerm(int)
{
    terminated = 1;
}

void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}
} // namespace

int main(int argc, char** argv)
{
    const std::string wait = env("STANDIN_WAIT");
    if (wait == "ignore")
        std::signal(SIGTERM, SIG_IGN);
    else
        std::signal(SIGTERM, onTerm);

    const std::string record = env("STANDIN_RECORD");
    if (!record.empty()) {
        if (FILE* f = std::fopen(record.c_str(), "w")) {
            std::fprintf(f, "%ld\n", long(getpid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    writeAll(1, env("STANDIN_STDOUT"));
    if (const long flood = std::atol(env("STANDIN_STDERR_BYTES").c_str()); flood > 0) {
        std::string line(99, 'e');
        line += '\n';
        std::string block;
        while (block.size() < 65536)
            block += line;
        for (long written = 0; written < flood; written += long(block.size()))
            writeAll(2, block);
        writeAll(2, env("STANDIN_STDERR_LAST"));
    }
    if (wait == "term" || wait == "ignore") {
        while (!terminated)
            pause();
        if (FILE* f = record.empty() ? nullptr : std::fopen(record.c_str(), "a")) {
            std::fprintf(f, "SIGTERM\n");
            std::fclose(f);
        }
        return 255;
    }
    return std::atoi(env("STANDIN_EXIT").c_str());
}
