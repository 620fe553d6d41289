// Both programs against pages as the site really served them, kept beside the
// checkout with the exact bytes each program gives for each page.
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path real_pages = REAL_PAGES_DIR;

struct RealPage {
    std::string file;
    std::string program;
    int status = 0;
    std::string output;
    std::string err;
};

void PrintTo(const RealPage& page, std::ostream* os) { *os << page.file; }

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<RealPage> expected_results() {
    std::vector<RealPage> pages;
    std::ifstream table(real_pages / "expected.tsv");
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        fields.resize(5);
        pages.push_back({fields[0], fields[1], std::stoi(fields[2]), from_hex(fields[3]), from_hex(fields[4])});
    }
    if (pages.empty()) pages.push_back({});  // nothing read: one case that fails
    return pages;
}

class RealPages : public testing::TestWithParam<RealPage> {};

TEST_P(RealPages, GiveTheRecordedBytes) {
    const RealPage& page = GetParam();
    ASSERT_FALSE(page.file.empty()) << "no pages listed in " << real_pages / "expected.tsv";

    ServerThread site;
    serve_in_pieces(site.server, "/page", read_file(real_pages / page.file), 4096);
    site.start();
    ScratchFolder work;
    fs::create_directory(work.path / "rss");
    RunOptions options;
    options.working_folder = work.path;

    const bool is_pellorin = page.program == "pellorin";
    const RunResult result = run_program(is_pellorin ? pellorin_path : varnosk_path, {site.url("/page")}, options);
    EXPECT_EQ(result.status, page.status);
    EXPECT_EQ(result.err, page.err);
    if (is_pellorin) {
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(work.path / "rss" / "channels.txt"), page.output);
    } else {
        EXPECT_EQ(result.out, page.output);
    }
}

INSTANTIATE_TEST_SUITE_P(Site, RealPages, testing::ValuesIn(expected_results()),
                         [](const testing::TestParamInfo<RealPage>& info) {
                             std::string name = info.param.file.empty() ? "none" : info.param.file;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
