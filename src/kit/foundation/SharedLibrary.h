#pragma once
// A system library opened when it is first needed rather than at start-up:
// libraries only some screens or requests use (the transfer library, the
// desktop window's, the SVG renderer) are kept off the start-up path, where
// the dynamic loader's time is most of the cost. A library is opened once
// for the process, by its versioned name (the runtime package's), and stays
// open; its functions are looked up by name into typed pointers.
//
// A library or function that cannot be found gives a message naming it and
// why, never a crash: callers report it as the failure of what needed it.

#include <string>

namespace kit {

class SharedLibrary {
public:
    // Opens `soname` (e.g. "libcurl.so.4"); false with *error set when it
    // cannot be loaded. One thread at a time (users load their library
    // once, inside a function-local static's initialiser).
    bool open(const std::string& soname, std::string* error);
    bool isOpen() const { return handle_ != nullptr; }

    // Looks `name` up into `function` (a pointer of the function's own
    // type, e.g. decltype(&::curl_easy_init)); false with *error when the
    // library lacks it.
    template <class Function>
    bool symbol(const char* name, Function& function, std::string* error) const {
        void* address = lookup(name, error);
        function = reinterpret_cast<Function>(address);
        return address != nullptr;
    }

    // The functions of `soname` that Functions holds as typed pointers,
    // loaded the first time any thread asks and kept for the process:
    // bind(library, functions, failure) looks each one up (and may set the
    // library up), answering false with `failure` said. nullptr, with
    // *error, when the library cannot be used. One call site per
    // Functions: the loaded table is that call's.
    template <class Functions, class Bind>
    static const Functions* load(const char* soname, std::string* error, Bind bind) {
        static std::string failure;
        static const Functions* const loaded = [&]() -> const Functions* {
            static SharedLibrary library;
            static Functions functions;
            if (!library.open(soname, &failure) || !bind(library, functions, failure)) return nullptr;
            return &functions;
        }();
        if (!loaded && error) *error = failure;
        return loaded;
    }

private:
    void* lookup(const char* name, std::string* error) const;

    void* handle_ = nullptr;
    std::string soname_;
};

}  // namespace kit
