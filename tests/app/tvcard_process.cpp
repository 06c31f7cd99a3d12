#include "tests/app/tvcard_process.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

TvcardRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment, const std::string& input);

namespace {

int open_file(const std::filesystem::path& path, int flags) {
    return ::open(path.c_str(), flags | O_CLOEXEC, 0600);
}

} // namespace

// One folder a test and a process, so that runs of the suite side by side
// (two builds, say) never share files; removed when the test passes.
std::filesystem::path test_directory() {
    return tests::scratch_directory("tvcard_e2e");
}

std::filesystem::path write_file(const std::string& name, const std::string& contents) {
    std::filesystem::path path = test_directory() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TvcardRun run_tvcard(const std::vector<std::string>& arguments, const std::string& input,
                     const std::vector<std::string>& environment) {
    std::vector<std::string> env{"TVCARD_DEVICE_STORE=" +
                                 (test_directory() / "no-device-store").string()};
    env.insert(env.end(), environment.begin(), environment.end());
    return run_program(TVCARD_EXE, arguments, {}, env, input);
}

TvcardRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment) {
    return run_program(program, arguments, directory, environment, "");
}

// Standard streams go through files, so neither can fill up and stall the child.
TvcardRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& directory,
                      const std::vector<std::string>& environment, const std::string& input) {
    std::filesystem::path dir = test_directory();
    std::filesystem::path in_path = dir / "stdin.txt";
    std::filesystem::path out_path = dir / "stdout.txt";
    std::filesystem::path err_path = dir / "stderr.txt";
    std::ofstream(in_path, std::ios::binary) << input;

    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text = environment;
    pid_t child = ::fork();
    if (child == 0) {
        for (std::string& setting : env_text)
            ::putenv(setting.data());
        if (!directory.empty() && ::chdir(directory.c_str()) != 0)
            ::_exit(125);
        int in = open_file(in_path, O_RDONLY);
        int out = open_file(out_path, O_WRONLY | O_CREAT | O_TRUNC);
        int err = open_file(err_path, O_WRONLY | O_CREAT | O_TRUNC);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    TvcardRun run;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run " << program;
        return run;
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}
