#pragma once
// The long-session report (CLIENT_SOAK_REPORT_FRAMES=N): every N frames the process's resident
// memory and every registered pool count, "Soak : frame F rss R KB" and then "<name> <count>"
// for each, so that a run that holds on to what the world stopped showing shows which pool
// grew. The report takes as many lines as the log's line length needs, each beginning
// "Soak : frame F".
#include <string>
#include <vector>

// Registers the counts of the shell and the layers below it (the object table by class, the
// entities, the queues, the device resources, the text cache, the model caches); InstallApp
// calls it, the layers above register their own.
void InstallSoakCounts();
// The report lines of the frame, read now.
std::vector<std::string> SoakReportLines(long frame);
