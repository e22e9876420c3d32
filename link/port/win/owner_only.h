// Security attributes for a new file that the calling user alone may use: a protected access
// list (nothing inherited from the folder) with one entry, full access for the process's user.
// Header-only, so that the photo decoder's DLL can use it without the link library.
#ifndef LUMARC_PORT_WIN_OWNER_ONLY_H
#define LUMARC_PORT_WIN_OWNER_ONLY_H

#include <windows.h>
// After windows.h: the text forms of security identifiers and descriptors.
#include <sddl.h>

#include <string>

namespace lumarc {

class OwnerOnly {
  public:
    // The user named by SID rather than the "owner rights" entry (OW): under that entry wine
    // lets the owner neither delete nor reopen the file.
    OwnerOnly() {
        const std::string user = UserSid();
        if (user.empty())
            return;
        const std::string text = "D:P(A;;FA;;;" + user + ")";
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1,
                                                                    &descriptor_, nullptr)) {
            descriptor_ = nullptr;
            error_ = ::GetLastError();
        }
        attributes_.lpSecurityDescriptor = descriptor_;
    }
    ~OwnerOnly() {
        if (descriptor_ != nullptr)
            ::LocalFree(descriptor_);
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    bool ok() const { return descriptor_ != nullptr; }
    DWORD error() const { return error_; }  // why not ok()
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
    PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }

  private:
    std::string UserSid() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            error_ = ::GetLastError();
            return {};
        }
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        char* text = nullptr;
        if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
            !::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                      &text)) {
            error_ = ::GetLastError();
            ::CloseHandle(token);
            return {};
        }
        ::CloseHandle(token);
        std::string sid = text;
        ::LocalFree(text);
        return sid;
    }

    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    DWORD error_ = ERROR_SUCCESS;
};

}  // namespace lumarc

#endif
