// XMLNode and XML: the node tree (XmlNodeObject), its properties as getters on
// XMLNode.prototype (firstChild, childNodes, attributes, ...), the methods that change it,
// writing it back as text, and XML's own parser with Flash's status codes. Loading never
// reaches the network: load and sendAndLoad answer false and onLoad(false) follows.
#include "flash/avm1/Builtins.h"

namespace gf::avm1 {
namespace {

// parse answers one of these and parseInto stores it in the document's status property. Ok also
// covers a parse stopped by the node budget, so it doesn't prove that the whole text was read.
enum Status { Ok = 0, CdataOpen = -2, DeclOpen = -3, DoctypeOpen = -4, CommentOpen = -5, BadElement = -6,
              AttributeOpen = -8, UnclosedElement = -9, StrayEndTag = -10 };

// The kind tag is checked before the cast, so a null object or one of another kind gives nullptr.
// Every native below relies on this for its receiver and its node arguments.
XmlNodeObject* node(Object* o)
{
    return o && o->kind == Kind::XmlNode ? static_cast<XmlNodeObject*>(o) : nullptr;
}

// The text becomes the name of a type 1 node and the value of any other. The attributes object is
// always created, even for text nodes, which lets clone and parse use it without a null check.
XmlNodeObject* makeNode(Vm& vm, int type, const QString& text, Object* proto = nullptr)
{
    auto* n = vm.heap().make<XmlNodeObject>(proto ? proto : vm.xmlNodeProto, Kind::XmlNode);
    n->nodeType = type;
    if (type == 1)
        n->nodeName = text;
    else
        n->nodeValue = text;
    n->attributes = vm.newObject();
    return n;
}

Object* allocateNode(Vm& vm, Object* proto)
{
    return makeNode(vm, 1, QString(), proto);
}

// Each source character is looked at once, so the ampersands of the escapes written here are not
// escaped again: a<b&c becomes a&lt;b&amp;c.
QString escapeXml(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += attribute ? QLatin1String("&quot;") : QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// Decoded text is appended to out and never scanned again, so &amp;lt; gives the four characters
// &lt; and not a bare <.
QString decodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            const qsizetype semi = text.indexOf(u';', i);
            // A name may have at most nine characters, which keeps a lone ampersand from pairing
            // with a distant semicolon. The longest code point in hex still fits: in &#x10FFFF;
            // the semicolon is 9 places after the ampersand.
            if (semi > i && semi - i <= 10) {
                const QString name = text.mid(i + 1, semi - i - 1);
                QString value;
                if (name == QLatin1String("lt")) value = QStringLiteral("<");
                else if (name == QLatin1String("gt")) value = QStringLiteral(">");
                else if (name == QLatin1String("amp")) value = QStringLiteral("&");
                else if (name == QLatin1String("quot")) value = QStringLiteral("\"");
                else if (name == QLatin1String("apos")) value = QStringLiteral("'");
                else if (name.startsWith(u'#')) {
                    bool ok = false;
                    // The hex form needs a lower-case x: #x41 parses 41 in base 16 and gives 65,
                    // the letter A. With #X41 the decimal branch is handed X41, fails, and the
                    // reference stays as text.
                    const uint code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
                    if (ok && code > 0 && code <= 0x10FFFF) {
                        const char32_t c = code;
                        value = QString::fromUcs4(&c, 1);
                    }
                }
                // A null value means that nothing was recognised. The ampersand is then copied as
                // it stands and the following characters come through one by one, so &foo;
                // survives unchanged.
                if (!value.isNull()) {
                    out += value;
                    i = semi;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// Walks the tree depth first and appends to out. A type 3 node gives escaped text; a node with a
// name gives its tag around its children; a nameless one, such as an XML document, gives only its
// children. Anything deeper than MaxXmlDepth is silently left out, which bounds the recursion.
void write(Vm& vm, XmlNodeObject* n, QString& out, int depth)
{
    if (depth > Budgets::MaxXmlDepth)
        return;
    vm.checkStringLength(out.size());
    if (n->nodeType == 3) {
        out += escapeXml(n->nodeValue, false);
        return;
    }
    const bool named = !n->nodeName.isEmpty();
    if (named) {
        out += QLatin1Char('<') + n->nodeName;
        if (n->attributes) {
            // The attributes are collected first because they are written in the reverse of the
            // order forEach reports them.
            std::vector<std::pair<QString, Value>> attributes;
            n->attributes->forEach([&](const QString& name, const Property& p) { attributes.push_back({name, p.value}); });
            for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
                out += QLatin1Char(' ') + it->first + QLatin1String("=\"") + escapeXml(vm.toString(it->second), true) + QLatin1Char('"');
        }
        // An element without children is written as <a /> and has no end tag, hence the early
        // return.
        if (n->children.empty()) {
            out += QLatin1String(" />");
            return;
        }
        out += QLatin1Char('>');
    }
    for (XmlNodeObject* c : n->children)
        write(vm, c, out, depth + 1);
    if (named)
        out += QLatin1String("</") + n->nodeName + QLatin1Char('>');
}

// Clears both sides of the link, the parent's list and the child's pointer. Calling it before a
// node is linked elsewhere keeps the node out of two child lists; without a parent it does
// nothing.
void detach(XmlNodeObject* child)
{
    if (XmlNodeObject* p = child->parent) {
        std::erase(p->children, child);
        child->parent = nullptr;
    }
}

// The walk starts at the node itself, so a node counts as its own ancestor and can't be put inside
// itself. After 100000 steps it gives up and answers false.
bool isAncestor(XmlNodeObject* candidate, XmlNodeObject* of)
{
    for (int hops = 0; of && hops < 100000; of = of->parent, ++hops)
        if (of == candidate)
            return true;
    return false;
}

// The parser: fills doc with the nodes of text; answers a status.
int parse(Vm& vm, XmlNodeObject* doc, const QString& text, bool ignoreWhite)
{
    // A new parse replaces the earlier children instead of adding to them.
    doc->children.clear();
    Object* docObject = doc;
    // The element still open, which receives the next node. It starts at doc, moves down at a
    // start tag and back up at the matching end tag.
    XmlNodeObject* current = doc;
    int depth = 0, nodes = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Attaches a node to the open element and counts it, text and elements alike. Once the budget
    // is used up it answers false, and the callers then stop with Ok, keeping the tree built so
    // far.
    auto add = [&](XmlNodeObject* child) {
        if (++nodes > Budgets::MaxXmlNodes)
            return false;
        child->parent = current;
        current->children.push_back(child);
        return true;
    };
    while (i < n) {
        if (text[i] != u'<') {
            const qsizetype next = text.indexOf(u'<', i);
            const QString raw = text.mid(i, (next < 0 ? n : next) - i);
            i = next < 0 ? n : next;
            // The test looks at the raw text, before entities are decoded, so a blank written as
            // &#32; is kept even with ignoreWhite. Skipped runs don't count towards the node
            // budget.
            if (ignoreWhite && raw.trimmed().isEmpty())
                continue;
            if (!add(makeNode(vm, 3, decodeEntities(raw))))
                return Ok;
            continue;
        }
        // The order of these tests matters: comments and CDATA also begin with <!, so they must be
        // recognised before the general <! branch, and end tags before the start tag branch.
        if (text.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), i + 4);
            if (end < 0)
                return CommentOpen;
            i = end + 3;
        } else if (text.mid(i, 9) == QLatin1String("<![CDATA[")) {
            const qsizetype end = text.indexOf(QLatin1String("]]>"), i + 9);
            if (end < 0)
                return CdataOpen;
            // CDATA becomes an ordinary text node, without entity decoding and regardless of
            // ignoreWhite. Written back, it appears as escaped text and not as a CDATA section.
            if (!add(makeNode(vm, 3, text.mid(i + 9, end - i - 9))))
                return Ok;
            i = end + 3;
        } else if (text.mid(i, 2) == QLatin1String("<?")) {
            const qsizetype end = text.indexOf(QLatin1String("?>"), i + 2);
            if (end < 0)
                return DeclOpen;
            // Kept whole, delimiters included, so nodeToString can put it back without change. A
            // later <? ... ?> replaces an earlier one.
            vm.set(docObject, QStringLiteral("xmlDecl"), text.mid(i, end + 2 - i));
            i = end + 2;
        } else if (text.mid(i, 2) == QLatin1String("<!")) {
            const qsizetype end = text.indexOf(u'>', i + 2);
            if (end < 0)
                return DoctypeOpen;
            vm.set(docObject, QStringLiteral("docTypeDecl"), text.mid(i, end + 1 - i));
            i = end + 1;
        } else if (text.mid(i, 2) == QLatin1String("</")) {
            const qsizetype end = text.indexOf(u'>', i + 2);
            if (end < 0)
                return BadElement;
            // Trimming lets </a > close <a>. The comparison with the open element's name below is
            // case-sensitive.
            const QString name = text.mid(i + 2, end - i - 2).trimmed();
            // This must come before the step to current->parent: at the document there is no open
            // element, and stepping up would leave the tree being parsed.
            if (current == doc)
                return StrayEndTag;
            if (name != current->nodeName)
                return UnclosedElement;
            current = current->parent;
            --depth;
            i = end + 1;
        } else {
            qsizetype j = i + 1;
            while (j < n && !text[j].isSpace() && text[j] != u'>' && text[j] != u'/')
                ++j;
            const QString name = text.mid(i + 1, j - i - 1);
            // Reached for input such as <> or < a>, where no name follows the bracket directly.
            if (name.isEmpty())
                return BadElement;
            XmlNodeObject* element = makeNode(vm, 1, name);
            // Attributes wait here until the tag has been read to its end. The element is linked
            // only after that, so a malformed tag leaves no node behind, while nodes finished
            // earlier stay in the document.
            std::vector<std::pair<QString, QString>> attributes;
            bool selfClosing = false;
            for (;;) {
                while (j < n && text[j].isSpace())
                    ++j;
                if (j >= n)
                    return BadElement;
                if (text[j] == u'>') {
                    ++j;
                    break;
                }
                // A slash is accepted only as part of />, with nothing in between.
                if (text[j] == u'/') {
                    if (j + 1 < n && text[j + 1] == u'>') {
                        selfClosing = true;
                        j += 2;
                        break;
                    }
                    return BadElement;
                }
                qsizetype k = j;
                while (k < n && text[k] != u'=' && !text[k].isSpace() && text[k] != u'>')
                    ++k;
                const QString attribute = text.mid(j, k - j);
                while (k < n && text[k].isSpace())
                    ++k;
                // An attribute needs a value, so <a b> is a BadElement. Blanks around the equals
                // sign are allowed.
                if (k >= n || text[k] != u'=')
                    return BadElement;
                ++k;
                while (k < n && text[k].isSpace())
                    ++k;
                if (k >= n || (text[k] != u'"' && text[k] != u'\''))
                    return BadElement;
                const QChar quote = text[k];
                // Only the quote that opened the value can close it, so "it's" is read whole. The
                // next attribute may follow the closing quote without a blank.
                const qsizetype close = text.indexOf(quote, k + 1);
                if (close < 0)
                    return AttributeOpen;
                attributes.push_back({attribute, decodeEntities(text.mid(k + 1, close - k - 1))});
                j = close + 1;
            }
            // Set in source order, so a name given twice keeps its last value.
            for (const auto& [a, v] : attributes)
                vm.set(element->attributes, a, v);
            if (!add(element))
                return Ok;
            if (!selfClosing) {
                // Only elements that stay open add a level; a self-closing one never becomes
                // current. The element that exceeds the limit has already been added when the
                // parse stops.
                if (++depth > Budgets::MaxXmlDepth)
                    return BadElement;
                current = element;
            }
            i = j;
        }
    }
    // Text that ends while an element is still open keeps its nodes but reports UnclosedElement.
    return current == doc ? Ok : UnclosedElement;
}

// --- XMLNode -----------------------------------------------------------------------------

Value nodeCtor(Call& c)
{
    XmlNodeObject* n = node(c.self);
    if (!n)
        return {};
    // Fills in the node that allocateNode prepared. The first argument is the type, and it decides
    // whether the second one is the name or the value.
    n->nodeType = int(argInt(c, 0, 1));
    if (n->nodeType == 1)
        n->nodeName = argString(c, 1);
    else
        n->nodeValue = argString(c, 1);
    return n;
}

// installXml stores one of these in the magic field of each getter function, which is how the
// single nodeGet knows which property was read.
enum Getter { Attributes, ChildNodes, FirstChild, LastChild, NextSibling, PreviousSibling, ParentNode, NodeName, NodeType, NodeValue };

Value nodeGet(Call& c)
{
    XmlNodeObject* n = node(c.self);
    if (!n)
        return {};
    // Looks the node up in its parent's list and steps from there. In a list of three, stepping
    // back from index 0 gives -1 and forward from 2 gives 3; both are out of range and answer
    // null.
    auto sibling = [&](int step) -> Value {
        if (!n->parent)
            return Value::null();
        auto& list = n->parent->children;
        const auto it = std::find(list.begin(), list.end(), n);
        const std::ptrdiff_t at = (it - list.begin()) + step;
        return at >= 0 && at < std::ptrdiff_t(list.size()) ? Value(list[std::size_t(at)]) : Value::null();
    };
    switch (static_cast<FunctionObject*>(c.callee)->magic) {
    case Attributes: return n->attributes;
    // A new array on each read: changing it from script doesn't change the tree. The attributes
    // object above, in contrast, is the node's own, so edits to it show up in the written text.
    case ChildNodes: return c.vm.newArray(std::vector<Value>(n->children.begin(), n->children.end()));
    case FirstChild: return n->children.empty() ? Value::null() : Value(n->children.front());
    case LastChild: return n->children.empty() ? Value::null() : Value(n->children.back());
    case NextSibling: return sibling(1);
    case PreviousSibling: return sibling(-1);
    case ParentNode: return n->parent ? Value(n->parent) : Value::null();
    case NodeName: return n->nodeType == 1 && !n->nodeName.isEmpty() ? Value(n->nodeName) : Value::null();
    case NodeType: return n->nodeType;
    case NodeValue: return n->nodeType == 3 ? Value(n->nodeValue) : Value::null();
    }
    return {};
}

Value setNodeName(Call& c)
{
    if (XmlNodeObject* n = node(c.self))
        n->nodeName = argString(c, 0);
    return {};
}

// The value is stored for any type of node, but the getter shows it only for type 3, and on an
// element write ignores it.
Value setNodeValue(Call& c)
{
    if (XmlNodeObject* n = node(c.self))
        n->nodeValue = argString(c, 0);
    return {};
}

Value appendChild(Call& c)
{
    XmlNodeObject* n = node(c.self);
    XmlNodeObject* child = node(c.arg(0).asObject());
    if (!n || !child || isAncestor(child, n))
        return {};
    // The cycle check has passed by now. Detaching first makes this a move: a node that is already
    // a child of n goes to the end of the list.
    detach(child);
    child->parent = n;
    n->children.push_back(child);
    return {};
}

Value insertBefore(Call& c)
{
    XmlNodeObject* n = node(c.self);
    XmlNodeObject* child = node(c.arg(0).asObject());
    XmlNodeObject* before = node(c.arg(1).asObject());
    if (!n || !child || isAncestor(child, n))
        return {};
    detach(child);
    // The position is looked up after detach, because removing child from the same list shifts it.
    // With children A, B, C, inserting A before C first leaves B, C and then gives B, A, C. If
    // before is null or not a child here, the search ends at end() and child is appended.
    const auto it = std::find(n->children.begin(), n->children.end(), before);
    child->parent = n;
    n->children.insert(it, child);
    return {};
}

Value removeNode(Call& c)
{
    if (XmlNodeObject* n = node(c.self))
        detach(n);
    return {};
}

// The copy has no parent and always gets the plain XMLNode prototype, even when n is an XML
// document. Attributes go into an object of their own. A deep copy stops at MaxXmlDepth and drops
// what lies below.
XmlNodeObject* clone(Vm& vm, XmlNodeObject* n, bool deep, int depth)
{
    XmlNodeObject* copy = makeNode(vm, n->nodeType, n->nodeType == 1 ? n->nodeName : n->nodeValue);
    n->attributes->forEach([&](const QString& name, const Property& p) { vm.set(copy->attributes, name, p.value); });
    if (deep && depth < Budgets::MaxXmlDepth)
        for (XmlNodeObject* child : n->children) {
            XmlNodeObject* c = clone(vm, child, true, depth + 1);
            c->parent = copy;
            copy->children.push_back(c);
        }
    return copy;
}

Value cloneNode(Call& c)
{
    XmlNodeObject* n = node(c.self);
    return n ? Value(clone(c.vm, n, c.vm.toBoolean(c.arg(0)), 0)) : Value();
}

Value hasChildNodes(Call& c)
{
    XmlNodeObject* n = node(c.self);
    return Value::boolean(n && !n->children.empty());
}

Value nodeToString(Call& c)
{
    XmlNodeObject* n = node(c.self);
    if (!n)
        return QString();
    QString out;
    // Objects made directly by XML match on the prototype; the instanceOf test also admits those
    // further down the chain. Only these get the stored declarations in front of the tree, and
    // they go out unescaped because they are markup already.
    if (c.self->proto == c.vm.xmlProto || c.vm.instanceOf(c.self, c.vm.get(c.vm.global(), QStringLiteral("XML")).asObject())) {
        const Value decl = c.vm.get(c.self, QStringLiteral("xmlDecl"));
        if (!decl.isNullish())
            out += c.vm.toString(decl);
        const Value doctype = c.vm.get(c.self, QStringLiteral("docTypeDecl"));
        if (!doctype.isNullish())
            out += c.vm.toString(doctype);
    }
    write(c.vm, n, out, 0);
    return out;
}

// --- XML ---------------------------------------------------------------------------------

Object* allocateXml(Vm& vm, Object* proto)
{
    XmlNodeObject* n = makeNode(vm, 1, QString(), proto);
    return n;
}

// ignoreWhite is read through the property at the time of the parse, so script must set it
// beforehand. The status is written after every parse, which replaces the result of the previous
// one.
void parseInto(Call& c, XmlNodeObject* doc, const QString& text)
{
    const bool ignoreWhite = c.vm.toBoolean(c.vm.get(doc, QStringLiteral("ignoreWhite")));
    const int status = parse(c.vm, doc, text, ignoreWhite);
    c.vm.set(doc, QStringLiteral("status"), status);
}

Value xmlCtor(Call& c)
{
    XmlNodeObject* doc = node(c.self);
    if (!doc)
        return {};
    // The empty name is what makes write treat the document as a bare container and print its
    // children without a tag around them.
    doc->nodeName.clear();
    if (!c.args.empty() && !c.args[0].isNullish())
        parseInto(c, doc, argString(c, 0));
    return doc;
}

Value parseXml(Call& c)
{
    if (XmlNodeObject* doc = node(c.self))
        parseInto(c, doc, argString(c, 0));
    return {};
}

// Nodes made by these two belong to no tree until appendChild or insertBefore links them.
Value createElement(Call& c) { return makeNode(c.vm, 1, argString(c, 0)); }
Value createTextNode(Call& c) { return makeNode(c.vm, 3, argString(c, 0)); }

// Also serves sendAndLoad and LoadVars, so it requires just an object and not an XML node. onLoad
// goes through a timer with no delay instead of being called here.
Value load(Call& c)
{
    if (c.self) {
        c.vm.set(c.self, QStringLiteral("loaded"), Value::boolean(false));
        c.vm.addTimer(Value(), c.self, QStringLiteral("onLoad"), 0, {Value::boolean(false)}, false);
        c.vm.diagnostic(QStringLiteral("ActionScript: XML and LoadVars never load over the network"));
    }
    return Value::boolean(false);
}

Value noValue(Call&) { return {}; }
Value falseValue(Call&) { return Value::boolean(false); }

} // namespace

void installXml(Vm& vm)
{
    // This prototype must exist first: makeNode falls back on it, and the XML prototype below
    // inherits from it.
    vm.xmlNodeProto = vm.newObject();
    Object* proto = vm.xmlNodeProto;
    vm.defineClass("XMLNode", nodeCtor, proto, allocateNode);
    const std::pair<const char*, Getter> getters[] = {
        {"attributes", Attributes}, {"childNodes", ChildNodes}, {"firstChild", FirstChild}, {"lastChild", LastChild},
        {"nextSibling", NextSibling}, {"previousSibling", PreviousSibling}, {"parentNode", ParentNode},
        {"nodeName", NodeName}, {"nodeType", NodeType}, {"nodeValue", NodeValue}};
    for (const auto& [name, which] : getters) {
        // Only nodeName and nodeValue can be assigned; the other properties have no setter.
        const NativeFn setter = which == NodeName ? setNodeName : which == NodeValue ? setNodeValue : nullptr;
        vm.nativeProperty(proto, name, nodeGet, setter);
        // The getter function exists only once nativeProperty has run, so its selector is stored
        // afterwards. Without it nodeGet couldn't tell the properties apart.
        static_cast<FunctionObject*>(proto->find(vm.key(QString::fromLatin1(name)))->getter)->magic = which;
    }
    vm.method(proto, "appendChild", appendChild);
    vm.method(proto, "insertBefore", insertBefore);
    vm.method(proto, "removeNode", removeNode);
    vm.method(proto, "cloneNode", cloneNode);
    vm.method(proto, "hasChildNodes", hasChildNodes);
    vm.method(proto, "toString", nodeToString);

    vm.xmlProto = vm.newObject(proto);
    Object* xml = vm.xmlProto;
    vm.defineClass("XML", xmlCtor, xml, allocateXml);
    vm.method(xml, "parseXML", parseXml);
    vm.method(xml, "createElement", createElement);
    vm.method(xml, "createTextNode", createTextNode);
    vm.method(xml, "load", load);
    vm.method(xml, "sendAndLoad", load);
    vm.method(xml, "send", falseValue);
    vm.method(xml, "addRequestHeader", noValue);
    vm.method(xml, "getBytesLoaded", noValue);
    vm.method(xml, "getBytesTotal", noValue);
    // Defaults shared through the prototype and hidden from enumeration. parse, parseInto and load
    // set their results on the object itself.
    vm.define(xml, QStringLiteral("ignoreWhite"), Value::boolean(false), DontEnum);
    vm.define(xml, QStringLiteral("contentType"), QStringLiteral("application/x-www-form-urlencoded"), DontEnum);
    vm.define(xml, QStringLiteral("status"), 0, DontEnum);
    vm.define(xml, QStringLiteral("loaded"), Value(), DontEnum);
    vm.define(xml, QStringLiteral("xmlDecl"), Value(), DontEnum);
    vm.define(xml, QStringLiteral("docTypeDecl"), Value(), DontEnum);
}

// LoadVars shares XML's never-loading load.
Value loadVarsLoad(Call& c) { return load(c); }

} // namespace gf::avm1
