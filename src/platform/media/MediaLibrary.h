// The media engines (libmpv, FluidSynth) are loaded with dlopen when the first music file or
// clip is opened, not linked: between them they pull in over two hundred shared libraries,
// which the dynamic loader would otherwise resolve at every start of the player, also for a
// show without music or video, and for --version. A machine without them still shows
// pictures; opening a music file or clip then fails with a message that names the library.
// Loaded libraries stay loaded for the life of the process.
#pragma once

#include <initializer_list>

namespace gf {

class MediaLibrary {
public:
    // Opens the first of sonames that loads. Throws gf::Error, naming purpose and the library,
    // when none does; the message also goes to stderr once per purpose.
    MediaLibrary(const char* purpose, std::initializer_list<const char*> sonames);

    // Points slot at the library's function name; throws gf::Error when it lacks it.
    template <class Function>
    void Resolve(Function*& slot, const char* name) const
    {
        slot = reinterpret_cast<Function*>(Symbol(name));
    }

    // True when soname is already in the process (loaded, or linked in).
    static bool IsLoaded(const char* soname);

private:
    void* Symbol(const char* name) const;

    const char* Purpose;
    const char* Soname = nullptr;
    void* Handle = nullptr;
};

// A table of a library's functions is a struct of pointers named after them, declared and
// resolved from one list macro:
//   #define LIST(X) X(lib_open) X(lib_close)
//   struct Table { LIST(GF_MEDIA_FUNCTION_POINTER) };
//   LoadMediaFunctions<Table>(purpose, {sonames}, [](auto& library, Table& functions) {
//       LIST(GF_MEDIA_FUNCTION_RESOLVE) });
#define GF_MEDIA_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define GF_MEDIA_FUNCTION_RESOLVE(name) library.Resolve(functions.name, #name);

// The table, loaded on the first call and kept; throws gf::Error without the library (and
// tries again on the next call).
template <class Table>
const Table& LoadMediaFunctions(const char* purpose, std::initializer_list<const char*> sonames,
                                void (*resolve)(const MediaLibrary&, Table&))
{
    static const Table table = [&] {
        const MediaLibrary library(purpose, sonames);
        Table functions;
        resolve(library, functions);
        return functions;
    }();
    return table;
}

} // namespace gf
