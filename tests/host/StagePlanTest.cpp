#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/StagePlan.h"

namespace {

// Graphs as edge lists; the plan's stages and cut edges.
struct PlanCase {
    const char* name;
    int nodes;
    std::vector<StagePlan::Edge> edges;
    std::vector<int> weights;
    int threads;
    std::vector<int> stageOf;
    std::vector<char> cut;
};

class StagePlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(StagePlanTest, CutsOnlyWhereNoQueueCanWaitOnAnother) {
    const PlanCase& c = GetParam();
    const StagePlan plan(c.nodes, c.edges, c.weights, c.threads, 1);
    EXPECT_EQ(plan.stageOf(), c.stageOf);
    EXPECT_EQ(plan.cut(), c.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, StagePlanTest,
    ::testing::Values(
        // Reader, two light actions, writer: the cut that leaves the heaviest stage lightest;
        // of two equal ones the later, which fewer rows cross after a filter.
        PlanCase{"ChainOnTwoThreads",
                 4,
                 {{0, 1}, {1, 2}, {2, 3}},
                 {4, 1, 1, 4},
                 2,
                 {0, 0, 0, 1},
                 {0, 0, 1}},
        // The same when the graph lists its actions from the writer back to the reader.
        PlanCase{"ChainListedBackwards",
                 4,
                 {{3, 2}, {2, 1}, {1, 0}},
                 {4, 1, 1, 4},
                 2,
                 {0, 1, 1, 1},
                 {0, 0, 1}},
        PlanCase{"ChainOnOneThread",
                 4,
                 {{0, 1}, {1, 2}, {2, 3}},
                 {4, 1, 1, 4},
                 1,
                 {0, 0, 0, 0},
                 {0, 0, 0}},
        // Two paths from one producer to one consumer: no edge of it can be cut.
        PlanCase{"DiamondStaysWhole",
                 4,
                 {{0, 1}, {0, 2}, {1, 3}, {2, 3}},
                 {1, 1, 1, 1},
                 4,
                 {0, 0, 0, 0},
                 {0, 0, 0, 0}},
        // A producer that feeds two actions keeps them; the chain after one of them is cut.
        PlanCase{"ChainAfterAFanOut",
                 5,
                 {{0, 1}, {0, 2}, {2, 3}, {3, 4}},
                 {1, 1, 1, 1, 1},
                 3,
                 {0, 0, 0, 1, 2},
                 {0, 0, 1, 1}},
        // One pin wired twice to the same consumer is no bridge.
        PlanCase{"TwoEdgesBetweenTwoActions", 2, {{0, 1}, {0, 1}}, {4, 4}, 2, {0, 0}, {0, 0}},
        // Unconnected parts are stages of their own, sharing the threads when too many.
        PlanCase{
            "PartsShareThreads", 5, {{0, 1}, {2, 3}}, {4, 4, 1, 1, 1}, 2, {0, 0, 1, 1, 1}, {0, 0}},
        PlanCase{"PartsOnOneThread", 4, {{0, 1}, {2, 3}}, {1, 1, 1, 1}, 1, {0, 0, 0, 0}, {0, 0}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(StagePlanTest, AChainOfAnyLengthIsPlannedWithoutRecursion) {
    constexpr int kNodes = 200000;
    std::vector<StagePlan::Edge> edges;
    for (int i = 1; i < kNodes; ++i) edges.push_back({i - 1, i});
    const StagePlan plan(kNodes, edges, std::vector<int>(kNodes, 1), 4, 1);
    EXPECT_EQ(plan.stageCount(), 4);
    // Contiguous stages of near-equal length.
    for (int i = 1; i < kNodes; ++i) EXPECT_LE(plan.stageOf()[i - 1], plan.stageOf()[i]);
    EXPECT_EQ(plan.stageOf()[kNodes / 8], 0);
    EXPECT_EQ(plan.stageOf()[kNodes - 1 - kNodes / 8], 3);
}

}  // namespace
