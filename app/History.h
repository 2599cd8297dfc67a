#ifndef TORVANE_APP_HISTORY_H
#define TORVANE_APP_HISTORY_H

#include <cstddef>
#include <string>
#include <vector>

#include "filters/Operations.h"

// What has been done to the working copy since it was last a copy of the
// loaded mesh, as the status text names it: "noise 0.02, median x20,
// laplacian x3". Consecutive steps of one label are one step with a count:
// twenty presses of the median's key and a menu run of 20 passes both read
// "median x20"; a run stopped after 37 passes reads "median x37".
namespace viewer {

struct HistoryStep {
    std::string label;  // "median", "noise 0.02"
    int count = 0;
    bool inPasses = false;  // shown with its count even when 1
};

class History {
public:
    // Appends count applications of label, merged into the last step when it
    // has the same label. A count below 1 adds nothing.
    void Add(const std::string& label, bool inPasses, int count = 1);
    void Clear() { steps_.clear(); }
    bool Empty() const { return steps_.empty(); }
    const std::vector<HistoryStep>& Steps() const { return steps_; }

    // The steps parted by ", "; "" when empty.
    std::string Text() const;
    // Text() when it has at most columns characters; else "... " and as many
    // of the latest steps as fit after it (the last step cut at its end when
    // even it alone does not fit). Never longer than columns.
    std::string Fitted(std::size_t columns) const;

private:
    std::vector<HistoryStep> steps_;
};

// The history of the viewer's working copy.
History& WorkingHistory();

// The label of one application of op with values: the operation's name, with
// the amplitude of noise ("noise 0.02") and the factor of Gaussian noise in
// mean edge lengths ("gauss 0.3 l_e").
std::string HistoryLabel(const Operation& op, const OperationValues& values);

} // namespace viewer

#endif
