// Built without FUSE: no hidraw file, and Start() says so when one is asked for.
#include <cerrno>

#include "simulator_impl.h"

namespace lumarcsim {

struct HidrawFile {};

void CloseHidrawFile(HidrawFile* file) {
    delete file;
}

bool Simulator::Impl::OpenHidrawFile(const std::string&, std::string* what) {
    errno = 0;
    *what = "this simulator was built without FUSE: no hidraw file";
    return false;
}

int Simulator::Impl::HidrawFileFd() const {
    return -1;
}

void Simulator::Impl::ServeHidrawFile() {}

void Simulator::Impl::DeliverHidrawFile(std::optional<Clock::time_point>&) {}

}  // namespace lumarcsim
