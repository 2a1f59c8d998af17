/*
 * Loads a shared library at run time and looks up its functions, turning a missing library or
 * function into an Error. The constructor must succeed before Symbol can be used, and both report
 * a failure on stderr once per purpose but throw each time.
 */
#include "platform/media/MediaLibrary.h"

#include "platform/Errors.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <string>

namespace gf {

namespace {

// Said once per purpose: every later file would only repeat it.
void tellOnce(const std::string& purpose, const std::string& message)
{
    static std::mutex lock;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> guard(lock);
    if (told.insert(purpose).second)
        std::fprintf(stderr, "glintforge: %s\n", message.c_str());
}

} // namespace

MediaLibrary::MediaLibrary(const char* purpose, std::initializer_list<const char*> sonames) : Purpose(purpose)
{
    std::string tried;
    // The first name that loads wins; the reasons of the failed ones are gathered for the message.
    for (const char* soname : sonames) {
        Handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (Handle) {
            Soname = soname;
            return;
        }
        const char* why = ::dlerror();
        tried += std::string(tried.empty() ? "" : "; ") + (why ? why : soname);
    }
    const std::string message = std::string(purpose) + " cannot play: " + (sonames.size() ? *sonames.begin() : "") +
                                " is not installed (" + tried + ")";
    tellOnce(purpose, message);
    throw Error(message);
}

void* MediaLibrary::Symbol(const char* name) const
{
    ::dlerror();
    void* address = ::dlsym(Handle, name);
    if (!address) {
        const std::string message = std::string(Purpose) + " cannot play: " + Soname + " has no " + name +
                                    " (the installed version is too old)";
        tellOnce(Purpose, message);
        throw Error(message);
    }
    return address;
}

bool MediaLibrary::IsLoaded(const char* soname)
{
    // RTLD_NOLOAD loads nothing: a handle comes back if the library is already in the process.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle); // drops only the reference just taken
    return handle != nullptr;
}

} // namespace gf
