// How far a running graph is: the mean completion of its source actions (those without an
// input pin) that report one. Called by the tools' progress lines on the runner's thread.
#pragma once

class Graph;

double sourceCompletion(Graph& graph);
