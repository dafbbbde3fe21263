#include "compare/verdict_texts.h"

#include <gtest/gtest.h>

#include "compare/reply_field_texts.h"
#include "compare/time_of_day.h"

namespace kestrave {
namespace {

TEST(VerdictTexts, ReasonsOfIntervalsAndDistance) {
  EXPECT_EQ(falseticker_reason(0.15, {-0.09, 0.11}),
            "offset +150.000 ms lies outside the agreed \u2212"
            "90.000 \u2026 +110.000 ms");
  EXPECT_EQ(trusted_reason(-0.00005, {-0.0001, 0.0001}),
            "offset \u2212"
            "0.050 ms lies in the agreed \u2212"
            "0.100 \u2026 +0.100 ms");
  // λ as the hover prints it, whatever the digits it takes to differ from the limit.
  EXPECT_EQ(too_far_reason(2.1), "root distance 2100.000 ms is over 1500.000 ms");
  EXPECT_EQ(too_far_reason(1.5000001), "root distance 1500.000 ms is over 1500.000 ms");
  EXPECT_EQ(too_far_reason(3600), "root distance 3600000.000 ms is over 1500.000 ms");
  EXPECT_EQ(no_majority_reason(2, 4),
            "no majority: at most 2 of 4 servers' intervals meet, 3 needed");
  EXPECT_EQ(no_majority_reason(1, 2),
            "no majority: at most 1 of 2 servers' intervals meet, 2 needed");
  EXPECT_EQ(no_majority_reason(2, 3),
            "no majority: 2 of 3 servers' intervals meet, but too many offsets lie outside "
            "where they meet");
}

TEST(VerdictTexts, SignedMilliseconds) {
  EXPECT_EQ(format_signed_ms(0.0123456), "+12.346");
  EXPECT_EQ(format_signed_ms(-0.3),
            "\u2212"
            "300.000");
  EXPECT_EQ(format_signed_ms(0), "+0.000");
  EXPECT_EQ(format_signed_ms(-1e-9),
            "\u2212"
            "0.000");
}

TEST(VerdictTexts, ConsensusLine) {
  Consensus c;
  EXPECT_EQ(consensus_text(c), "");
  c.kind = Consensus::Kind::NoMajority;
  EXPECT_EQ(consensus_text(c), "No consensus: the servers disagree");
  c.kind = Consensus::Kind::NoCandidates;
  EXPECT_EQ(consensus_text(c), "No consensus: no server is usable");
  // The servers ahead (a positive offset, as on the cards): this computer is behind.
  c = {.kind = Consensus::Kind::Agreed,
       .offset_s = 0.012345,
       .error_s = 0.00025,
       .agreed = {0.0121, 0.0126},
       .trusted = 4,
       .weighed = 5,
       .answering = 5};
  EXPECT_EQ(consensus_text(c),
            "This computer is 12.345 ms behind \u00B1 0.250 ms \u2014 4 of 5 servers agree");
  c.offset_s = -0.5;
  c.trusted = 1;
  c.weighed = 1;
  c.left_out = {.too_far = 2, .waiting = 1};
  EXPECT_EQ(consensus_text(c),
            "This computer is 500.000 ms ahead \u00B1 0.250 ms \u2014 one server only, nothing "
            "to compare it with (2 too far, 1 waiting)");
  // A bound that covers zero leaves no side to tell: "in step", whatever the sign.
  c = {.kind = Consensus::Kind::Agreed, .error_s = 0.000415, .trusted = 3, .weighed = 3};
  for (const double offset : {0.00007, -0.000021, 0.000415, -0.000415, 0.0}) {
    c.offset_s = offset;
    EXPECT_EQ(consensus_text(c),
              "This computer is in step (within \u00B1 0.415 ms) \u2014 3 of 3 servers agree")
        << offset;
  }
  c.offset_s = 0.000416;
  EXPECT_EQ(consensus_text(c),
            "This computer is 0.416 ms behind \u00B1 0.415 ms \u2014 3 of 3 servers agree");
  // Once the run has shown how fast this computer's clock runs against theirs.
  c.offset_s = 0.0021;
  c.left_out = {.lost = 1};
  c.drift = DriftEstimate{.rate = 21.5e-6, .rate_sd = 1e-6, .samples = 12};
  EXPECT_EQ(consensus_text(c),
            "This computer is 2.100 ms behind \u00B1 0.415 ms \u2014 3 of 3 servers agree (1 lost) "
            "\u00B7 its clock runs 21.5 ppm slow (1.86 s a day)");
  EXPECT_EQ(clock_rate_text(-8.2e-6, true), "its clock runs 8.2 ppm fast (0.71 s a day)");
  EXPECT_EQ(clock_rate_text(4e-8, false), "its clock keeps the servers' rate");
  EXPECT_EQ(computer_offset_text(-0.0000004), "0.000 ms off");
  EXPECT_EQ(computer_offset_text(0.0000006), "0.001 ms behind");
}

TEST(ReplyFieldTexts, ReferenceId) {
  struct Case {
    std::uint8_t stratum;
    std::array<std::uint8_t, 4> id;
    const char* text;
  };
  const Case cases[] = {
      {1, {'G', 'P', 'S', 0}, "GPS"},
      {1, {'P', 'P', 'S', ' '}, "PPS"},
      {1, {'D', 'C', 'F', '7'}, "DCF7"},
      {1, {'G', 0, 'X', 0}, "G"},  // up to the first NUL
      {1, {0x01, 0xff, 'A', 'B'}, "0x01ff4142"},
      {0, {'R', 'A', 'T', 'E'}, "RATE"},
      {2, {192, 0, 2, 1}, "192.0.2.1"},
      {10, {127, 127, 1, 1}, "127.127.1.1"},  // a local reference clock's address
      {3, {0xe1, 0x2b, 0x3c, 0x4d}, "IPv6 hash e12b3c4d"},
      {3, {0, 0x2b, 0x3c, 0x4d}, "IPv6 hash 002b3c4d"},
      {3, {223, 255, 255, 255}, "223.255.255.255"},
      {3, {0, 0, 0, 0}, "none"},
      {1, {0, 0, 0, 0}, "none"},
      {16, {'I', 'N', 'I', 'T'}, "INIT"},
      {16, {10, 1, 2, 3}, "10.1.2.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reference_id_text(c.stratum, c.id), c.text) << int(c.stratum) << " " << c.text;
  }
}

TEST(ReplyFieldTexts, LeapIndicator) {
  EXPECT_EQ(leap_text(0), "none");
  EXPECT_EQ(leap_text(1), "+1 s at the end of the day");
  EXPECT_EQ(leap_text(2),
            "\u2212"
            "1 s");
  EXPECT_EQ(leap_text(3), "not synchronised");
}

}  // namespace
}  // namespace kestrave
