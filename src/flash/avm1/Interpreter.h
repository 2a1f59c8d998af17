// The state of one running action list (a frame script or a function body) and the table of
// actions, one row per action code, that the interpreter loop dispatches through.
#pragma once

#include "flash/avm1/Vm.h"

#include <optional>

namespace gf::avm1 {

// A With or Try block of the running list.
struct Block {
    enum Kind { With, Try } kind = With;
    std::size_t end = 0;            // With: where it ends; Try: end of the section running
    // Try
    enum Phase { InTry, InCatch, InFinally } phase = InTry;
    std::size_t tryEnd = 0, catchEnd = 0, finallyEnd = 0;
    bool hasCatch = false, hasFinally = false;
    int catchRegister = -1;         // -1: the caught value goes into a variable
    QString catchName;
    std::optional<Value> pending;   // thrown, rethrown once finally is done
    ScopeRef savedScope;
};

struct ExecFrame {
    std::shared_ptr<const QByteArray> bytes;
    const std::uint8_t* data = nullptr;
    std::size_t pc = 0, end = 0;
    int version = 0;
    ScopeRef scope;
    ScopeRef baseScope;             // the scope without With blocks
    Object* self = nullptr;         // this
    Object* target = nullptr;       // the clip frame actions act on (SetTarget moves it)
    Object* originalTarget = nullptr;
    Object* callee = nullptr;
    Object* home = nullptr;         // where the running method was found (super)
    Object* activation = nullptr;   // functions: their locals
    Object* arguments = nullptr;   // made on first use from argumentValues
    std::vector<Value> argumentValues;
    Object* caller = nullptr;
    std::vector<Value> registers;
    std::shared_ptr<const std::vector<QString>> pool;
    std::vector<Block> blocks;
    std::size_t stackBase = 0;
    bool returned = false;
    Value result;

    void mark(Marker& marker) const;
};

// One action record as the decoder hands it over: its code and its argument bytes.
struct ActionRecord {
    int code = 0;
    const std::uint8_t* args = nullptr;
    std::size_t length = 0;
};

using ActionHandler = void (*)(Vm&, ExecFrame&, const ActionRecord&);

struct ActionInfo {
    int code = 0;
    const char* name = nullptr;
    int version = 0;                // the SWF version that brought it
    ActionHandler run = nullptr;
};

// The row of an action code; a row without a handler for codes no version defines.
const ActionInfo& actionInfo(int code);

// Reads the record at pc in [0, end): false when it runs past end.
bool decodeAction(const std::uint8_t* data, std::size_t end, std::size_t pc, ActionRecord& record, std::size_t& next);

// Reads a zero-terminated string of an action record (UTF-8 from SWF 6, Latin-1 before).
QString actionString(const std::uint8_t*& p, const std::uint8_t* end, int version);

} // namespace gf::avm1
