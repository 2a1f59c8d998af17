// TextField and TextFormat for scripts (TextFieldClass.cpp, TextFormatClass.cpp). A TextField
// object refers weakly to the stage's field (flash/render/SwfTextField.h), as a clip object
// refers to its timeline: once the field is gone, the object reads as an empty one.
#pragma once

#include "flash/avm1/Vm.h"
#include "flash/render/SwfTextField.h"

#include <memory>

namespace gf::avm1 {

class TextFieldObject : public Object {
public:
    using Object::Object;
    std::weak_ptr<swf::TextField> field;
};

void installTextField(Vm& vm);
void installTextFormat(Vm& vm);

// The object scripts see for a field (made once; the field keeps it in its `object`).
Object* newTextFieldObject(Vm& vm, const std::shared_ptr<swf::TextField>& field);
// The field behind a TextField object, null for anything else or a field that is gone.
std::shared_ptr<swf::TextField> textFieldOf(Object* o);

// A bound field and its timeline variable (named relative to the clip the field is in):
// the first time, a variable that does not exist yet is made from the field's text; after
// that the field shows the variable's value as text.
void syncBoundField(Vm& vm, Object* clip, swf::TextField& field);
// The field's text changed by a script: its variable follows.
void storeBoundField(Vm& vm, swf::TextField& field);

// TextFormat objects to the model and back.
swf::TextFormat readTextFormat(Vm& vm, Object* format);
Object* newTextFormat(Vm& vm, const swf::TextFormat& format);

} // namespace gf::avm1
