#pragma once

#include <deque>
#include <string_view>
#include <vector>

#include "chart/line_chart.h"
#include "compare/comparison_types.h"
#include "compare/server_verdict.h"

struct ImFont;

namespace kestrave {

// The consensus over the run as a band for the offset chart, in milliseconds:
// the agreed interval around the consensus offset, a gap where the servers did
// not agree. Entry k of `history` is the consensus after the run's k-th sample;
// it lies over that sample of the server with the most samples in the run,
// whose line has its earlier samples before it. Into `out`, reused.
void consensus_band(const std::deque<Consensus>& history, const HistoryMap& histories,
                    std::vector<ChartBandPoint>& out);

// The consensus line at the top of the page, in `heading` (the current font when
// null) at the heading size, shrunk to fit the width when it would not. Its
// place is kept while it says nothing, so that the cards do not move when the
// first results come. `scale` is pixels per point. `finished_run`, when not
// empty, names the finished run the figures are from ("Run 1, 09:46:21 –
// 09:49:21"), ahead of them. `colour` is the text's.
void draw_consensus_line(const Consensus& consensus, float scale, ImFont* heading, ImU32 colour,
                         std::string_view finished_run = {});

}  // namespace kestrave
