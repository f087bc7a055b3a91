// The demo desk's status and priority colours are drawn as text on the ticket list's white rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "server/Desk.h"
#include "server/Seed.h"

namespace dvx::server {
namespace {

// Relative luminance of "#rrggbb" as the web's contrast guidelines define it.
double Luminance(const std::string& colour) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        const double c = std::stoi(colour.substr(1 + 2 * k, 2), nullptr, 16) / 255.0;
        sum += weights[k] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double ContrastOnWhite(const std::string& colour) { return 1.05 / (Luminance(colour) + 0.05); }

TEST(DemoColours, ContrastFormulaMatchesKnownValues) {
    EXPECT_NEAR(ContrastOnWhite("#000000"), 21.0, 0.01);
    EXPECT_NEAR(ContrastOnWhite("#ffffff"), 1.0, 0.01);
    EXPECT_NEAR(ContrastOnWhite("#ffc107"), 1.63, 0.01);  // the amber that could not be read
}

TEST(DemoColours, EveryStatusAndPriorityReadsOnAWhiteRow) {
    Desk desk;
    SeedDemo(desk, 1796000000);
    ASSERT_FALSE(desk.statuses.empty());
    ASSERT_FALSE(desk.priorities.empty());
    for (const Status& s : desk.statuses) EXPECT_GE(ContrastOnWhite(s.color), 3.0) << s.title << " " << s.color;
    for (const Priority& p : desk.priorities) EXPECT_GE(ContrastOnWhite(p.color), 3.0) << p.title << " " << p.color;
}

}  // namespace
}  // namespace dvx::server
