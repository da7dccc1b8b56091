// The packer as the build runs it: its refusals of a damaged interface build output.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The exit code is -1 when the command could not be started or did not exit normally, which no
// test here expects.
struct run_result {
  int exit_code;
  std::string output;  // standard output and standard error together
};

// The tool's path is joined to the space at compile time, so the macro must be a string literal.
// The arguments reach the shell as given; file names need the quoting that `path` adds.
run_result run_packer(const std::string& arguments) {
  std::string command = TAVELO_PACK_TOOL " ";
  command += arguments;
  command += " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Googletest makes a new fixture object for each test, so each one works in its own empty
// directory.
class pack_tool : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pack-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set only once the directory exists. After a failed SetUp the test body is skipped but
    // TearDown still runs, and an empty path removes nothing.
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Creates the parent directories first, as opening a file does not. The temporary stream closes
  // with the statement, so the text is written before the packer starts.
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative) << text;
  }
  // Quoted for the shell; the file need not exist, which is how output names and the missing input
  // are passed.
  std::string path(const fs::path& relative) const {
    std::string quoted = "'";
    quoted += (dir_ / relative).string();
    return quoted += "'";
  }

  fs::path dir_;
};

// The nested assets/index.html shows that only one at the top counts as the entry page. Exit code
// 1 stands for a refused input, against 2 for wrong usage. The cases share one output name, so a
// file written by any of them fails the check.
TEST_F(pack_tool, refuses_a_damaged_build_output_and_writes_nothing) {
  write("no-entry/404.html", "404");
  write("no-entry/assets/index.html", "not the entry page");
  write("plain-file", "x");
  struct case_t {
    std::string dist;
    std::string message;
  };
  const case_t cases[] = {
      {"missing", "does not exist"},
      {"plain-file", "is not a directory"},
      {"no-entry", "has no index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dist);
    auto result = run_packer(path(c.dist) + " " + path("out.cpp"));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.output.find("tavelo-pack: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
  }
}

// The input is valid here, so the failure comes from the output's directory, which the packer is
// expected not to create.
TEST_F(pack_tool, reports_an_output_it_cannot_write) {
  write("dist/index.html", "<!doctype html>");
  auto result = run_packer(path("dist") + " " + path("no-such-dir/out.cpp"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("cannot create"), std::string::npos) << result.output;
}

// Too few, too many and unknown arguments; the last case has the right number of names, so the
// option alone is at fault.
TEST_F(pack_tool, explains_its_usage) {
  for (const char* arguments : {"", "only-one", "a b c", "--unknown a b"}) {
    auto result = run_packer(arguments);
    EXPECT_EQ(result.exit_code, 2) << arguments;
    EXPECT_NE(result.output.find("usage: tavelo-pack"), std::string::npos) << arguments;
  }
}

TEST_F(pack_tool, writes_a_depfile_naming_every_input) {
  write("dist/index.html", "<!doctype html>");
  write("dist/with space/a#b.js", "1");
  auto result = run_packer(path("dist") + " " + path("out.cpp") + " --depfile " + path("out.d"));
  ASSERT_EQ(result.exit_code, 0) << result.output;
  std::ifstream in(dir_ / "out.d");
  // Braces make this a variable; with parentheses the line could be read as a function
  // declaration.
  std::string depfile{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(depfile.find("dist/index.html"), std::string::npos) << depfile;
  EXPECT_NE(depfile.find("dist/with\\ space/a\\#b.js"), std::string::npos) << depfile;
}

}  // namespace
