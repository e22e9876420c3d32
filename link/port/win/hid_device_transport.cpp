#include "hid_device_transport.h"

#include <windows.h>
// hid.dll's declarations need the Windows types first.
// hid.dll's header declares C functions without saying so.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "win_error.h"

namespace lumarc::win_port {

struct HidDeviceTransport::Worker {
    Worker(HANDLE device, size_t outputLength, size_t inputLength)
        : handle(device), outputBytes(outputLength), inputBytes(inputLength) {}

    // One report call per job until told to quit, then the handle closes.
    void Run() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return pending || quit; });
            if (quit && !pending) {
                break;
            }
            const bool input = jobInput;
            lock.unlock();
            // The buffer is the worker's own: a caller that gave up may already be gone.
            const BOOLEAN ok = input ? HidD_GetInputReport(handle, buffer.data(),
                                                           static_cast<ULONG>(buffer.size()))
                                     : HidD_SetOutputReport(handle, buffer.data(),
                                                            static_cast<ULONG>(buffer.size()));
            const DWORD error = ok ? 0 : ::GetLastError();
            lock.lock();
            succeeded = ok != 0;
            resultError = error;
            pending = false;
            changed.notify_all();
            if (quit) {
                break;
            }
        }
        lock.unlock();
        ::CloseHandle(handle);
    }

    const HANDLE handle;
    // The report lengths the device declares (report ID included); hid.dll wants buffers of
    // exactly that size.
    const size_t outputBytes;
    const size_t inputBytes;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool pending = false;
    bool quit = false;
    bool jobInput = false;
    std::vector<uint8_t> buffer;
    bool succeeded = false;
    DWORD resultError = 0;
};

namespace {

// What hid.dll reports once the device is unplugged; anything else is a refusal.
bool DeviceGone(DWORD error) {
    return error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_DEV_NOT_EXIST ||
           error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_HANDLE ||
           error == ERROR_BAD_COMMAND;
}

}  // namespace

std::unique_ptr<HidDeviceTransport> HidDeviceTransport::Open(const std::string& path, int& error) {
    // No sharing: two programs on one reader would take each other's input reports.
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ErrnoOf(::GetLastError());
        return nullptr;
    }
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    HIDP_CAPS caps{};
    const bool described = HidD_GetPreparsedData(handle, &preparsed) &&
                           HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    if (preparsed != nullptr) {
        HidD_FreePreparsedData(preparsed);
    }
    if (!described) {
        error = ENOTTY;  // not a HID device
        ::CloseHandle(handle);
        return nullptr;
    }
    auto worker =
        std::make_shared<Worker>(handle, caps.OutputReportByteLength, caps.InputReportByteLength);
    // The thread holds the state too: after a late call it outlives the transport.
    worker->thread = std::thread([worker] { worker->Run(); });
    return std::unique_ptr<HidDeviceTransport>(new HidDeviceTransport(std::move(worker)));
}

HidDeviceTransport::HidDeviceTransport(std::shared_ptr<Worker> worker)
    : worker_(std::move(worker)) {}

HidDeviceTransport::~HidDeviceTransport() {
    bool idle = false;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->quit = true;
        idle = !worker_->pending;
        worker_->changed.notify_all();
    }
    // An idle worker ends at once and has closed the handle when join returns; a stuck one
    // ends when its call does.
    if (idle) {
        worker_->thread.join();
    } else {
        worker_->thread.detach();
    }
}

IoFault HidDeviceTransport::Call(bool input, uint8_t* buffer, int32_t size,
                                 Clock::time_point deadline) {
    Worker& w = *worker_;
    std::unique_lock lock(w.mutex);
    const size_t length = input ? w.inputBytes : w.outputBytes;
    if (length == 0 || (!input && static_cast<size_t>(size) > length)) {
        return IoFault::Refused;  // the device has no such report, or not this long
    }
    // Zero-padded to the declared length; the report ID stays in byte 0.
    w.buffer.assign(length, 0);
    std::memcpy(w.buffer.data(), buffer, std::min(length, static_cast<size_t>(size)));
    w.jobInput = input;
    w.pending = true;
    w.changed.notify_all();
    if (!w.changed.wait_until(lock, deadline, [&w] { return !w.pending; })) {
        stuck_ = true;
        return IoFault::TimedOut;
    }
    if (!w.succeeded) {
        return DeviceGone(w.resultError) ? IoFault::Gone : IoFault::Refused;
    }
    if (input) {
        std::memcpy(buffer, w.buffer.data(), std::min(length, static_cast<size_t>(size)));
    }
    return IoFault::None;
}

IoFault HidDeviceTransport::Output(const uint8_t* report, int32_t count,
                                   Clock::time_point deadline) {
    if (stuck_) {
        return IoFault::TimedOut;
    }
    std::vector<uint8_t> copy(report, report + count);
    return Call(false, copy.data(), count, deadline);
}

IoFault HidDeviceTransport::Input(uint8_t* report, int32_t capacity, Clock::time_point deadline,
                                  int32_t& got) {
    got = 0;
    if (stuck_) {
        return IoFault::TimedOut;
    }
    const IoFault fault = Call(true, report, capacity, deadline);
    if (fault == IoFault::None) {
        got = static_cast<int32_t>(std::min<size_t>(worker_->inputBytes, capacity));
    }
    return fault;
}

bool HidDeviceTransport::HungUp() {
    // An unplugged device's handle no longer answers for its attributes.
    std::lock_guard lock(worker_->mutex);
    if (worker_->pending) {
        return false;
    }
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    return !HidD_GetAttributes(worker_->handle, &attributes);
}

}  // namespace lumarc::win_port
