#include "app/MenuRun.h"

#include "app/Viewer.h"
#include "filters/Operations.h"
#include "measure/EdgeLength.h"

namespace viewer {
namespace {

const MenuItem* gRun = nullptr;
OperationValues gValues;
int gDone = 0;

} // namespace

bool StartRun(int id)
{
    const std::vector<MenuItem>& menu = OperationMenu();
    if (gRun || id < 0 || id >= static_cast<int>(menu.size())) return false;
    gRun = &menu[static_cast<size_t>(id)];
    gValues = ViewerValues(*gRun->op);
    gDone = 0;
    return true;
}

bool RunPending()
{
    return gRun != nullptr;
}

void RunOnePass()
{
    if (!gRun) return;
    ApplyOperation(&meshbruite, *gRun->op, gValues, OperationPath::Fast, MeanEdgeLength);
    if (++gDone == gRun->passes) gRun = nullptr;
}

std::string RunProgressLine()
{
    if (!gRun) return std::string();
    return gRun->progress + " " + std::to_string(gDone) + "/" + std::to_string(gRun->passes);
}

int MenuQuitId()
{
    return static_cast<int>(OperationMenu().size());
}

} // namespace viewer
