#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Processes.h"
#include "core/MD5.h"

namespace dvx::integration {

inline std::string Md5(const std::string& bytes) {
    String digest;
    EXPECT_TRUE(MD5::Digest(bytes, digest));
    return digest.ToUtf8();
}

// The first column of each line of a tab-separated listing.
inline std::vector<std::string> FirstColumn(const std::string& listing) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        ids.push_back(line.substr(0, line.find('\t')));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return ids;
}

// A private profile and, when a test starts one, a demo desk in its own server process.
class EndToEndTest : public ::testing::Test {
protected:
    void StartServer(std::vector<std::string> extra = {}) {
        server = std::make_unique<ServerProcess>(std::move(extra));
        profile.PointAt(*server);
    }
    // A first sync on the fresh profile, which creates the database.
    void FirstSync() {
        const RunResult r = profile.Run({"--yes", "sync"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(r.err.find("Database created successfully."), std::string::npos) << r.err;
    }
    std::string AnyTicket() {
        const RunResult r = profile.Run({"tickets", "--all"});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto ids = FirstColumn(r.out);
        return ids.empty() ? std::string() : ids.front();
    }
    // The display id of a downloaded ticket that has attachments; empty (and a failure) when none has.
    std::string TicketWithAttachments() {
        const std::string listing = profile.Run({"tickets", "--all", "--json"}).out;
        const std::size_t with = listing.find("\"hasattachments\":true");
        EXPECT_NE(with, std::string::npos) << listing;
        if (with == std::string::npos) return {};
        const std::size_t id = listing.rfind("\"displayid\":\"", with) + 13;
        return listing.substr(id, listing.find('"', id) - id);
    }

    Profile profile;
    std::unique_ptr<ServerProcess> server;
};


}  // namespace dvx::integration
