#include "kit/foundation/SharedLibrary.h"

#include <dlfcn.h>

namespace kit {

bool SharedLibrary::open(const std::string& soname, std::string* error) {
    if (handle_) return true;
    // Resolved now, so a missing function shows here and not as a crash on
    // its first call; kept local so its names cannot stand in for others'.
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        if (error) *error = "cannot load " + soname + " (" + (why ? why : "unknown error") + ")";
        return false;
    }
    handle_ = handle;
    soname_ = soname;
    return true;
}

void* SharedLibrary::lookup(const char* name, std::string* error) const {
    if (!handle_) {
        if (error) *error = std::string("cannot look up ") + name + ": library not loaded";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) {
        if (error) *error = soname_ + " has no function " + name;
        return nullptr;
    }
    return address;
}

}  // namespace kit
