// --ui DIR: the built interface served at "/" beside the API.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "http_client.hpp"
#include "server_process.hpp"

namespace tavelo::testing {
namespace {

// Starts a server on a small throwaway site and checks what it answers for a page, a script, an
// unknown path, an API path and paths that climb out of the directory. The fixture writes the
// files first and then starts the server on them, so that order of members matters. A text file
// beside the site holds a known sentence, and its absence from an answer shows that the file was
// not served.
class InterfaceFiles : public ::testing::Test {
 protected:
  static std::filesystem::path make_site() {
    auto root = std::filesystem::temp_directory_path() / ("tavelo-ui-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root / "site" / "assets");
    std::ofstream(root / "site" / "index.html") << "<!doctype html><title>index</title>";
    std::ofstream(root / "site" / "404.html") << "<!doctype html><title>missing</title>";
    std::ofstream(root / "site" / "assets" / "app.js") << "console.log(1)";
    std::ofstream(root / "secret.txt") << "outside the site";
    return root;
  }
  // The tree is removed while server_ still exists, because members are destroyed after TearDown.
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_ = make_site();
  server_process server_{{{"--ui", (root_ / "site").string()}}};
  http_client client_;
};

TEST_F(InterfaceFiles, ServesTheSiteAndKeepsTheApi) {
  auto index = client_.get(server_.url("/"));
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("<title>index</title>"), std::string::npos);
  EXPECT_NE(index.headers["content-type"].find("text/html"), std::string::npos);

  auto script = client_.get(server_.url("/assets/app.js"));
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.headers["content-type"].find("javascript"), std::string::npos);

  auto missing = client_.get(server_.url("/nowhere"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.body.find("<title>missing</title>"), std::string::npos);

  auto api = client_.get(server_.url("/api/nowhere"));
  EXPECT_EQ(api.status, 404);
  EXPECT_FALSE(api.message().empty()) << "API paths keep JSON errors";
}

TEST_F(InterfaceFiles, NothingOutsideTheDirectory) {
  // The body is checked and not the status, so a refusal and the site's own 404 page both pass.
  for (const char* path : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt"}) {
    auto answer = client_.get(server_.url(path));
    EXPECT_EQ(answer.body.find("outside the site"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace tavelo::testing
