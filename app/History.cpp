/*
 * Keeps the ordered steps applied to the working copy and words them for the status text. Add
 * merges a repeat into the last step, Text joins the steps, and Fitted drops the oldest ones to
 * meet a width. WorkingHistory holds the one list the viewer shares, with labels from
 * HistoryLabel.
 */
#include "app/History.h"

namespace viewer {
namespace {

std::string StepText(const HistoryStep& step)
{
    if (step.inPasses || step.count > 1) return step.label + " x" + std::to_string(step.count);
    return step.label;
}

const char kSeparator[] = ", ";
const char kElided[] = "... ";

} // namespace

void History::Add(const std::string& label, bool inPasses, int count)
{
    if (count < 1) return;
    // Only the last step is compared, so median, noise, median stays three steps.
    if (!steps_.empty() && steps_.back().label == label) {
        steps_.back().count += count;
        return;
    }
    steps_.push_back(HistoryStep{label, count, inPasses});
}

std::string History::Text() const
{
    std::string out;
    for (const HistoryStep& step : steps_) {
        if (!out.empty()) out += kSeparator;
        out += StepText(step);
    }
    return out;
}

std::string History::Fitted(std::size_t columns) const
{
    const std::string all = Text();
    if (all.size() <= columns) return all;
    const std::string elided = kElided;
    if (columns <= elided.size()) return elided.substr(0, columns);
    // The latest steps matter most: take them from the end while they fit.
    std::string tail;
    // With 30 columns, "noise 0.02, median x20, laplacian x3" (36 characters) becomes "... median
    // x20, laplacian x3", which takes 28.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        const std::string text = StepText(*step);
        const std::string longer = tail.empty() ? text : text + kSeparator + tail;
        if (elided.size() + longer.size() > columns) break;
        tail = longer;
    }
    // steps_ cannot be empty here, since an empty text has already been returned.
    if (tail.empty()) tail = StepText(steps_.back()).substr(0, columns - elided.size());
    return elided + tail;
}

History& WorkingHistory()
{
    static History history;
    return history;
}

std::string HistoryLabel(const Operation& op, const OperationValues& values)
{
    const std::string name = op.name;
    // The amplitude is part of the label, so noise of another amplitude starts a new step.
    if (name == "noise") return "noise " + FormatValue(values[0].number);
    if (name == "noise-gauss") return "gauss " + FormatValue(values[0].number) + " l_e";
    return name;
}

} // namespace viewer
