// Date: a time value in ms since 1970 UTC (NaN when invalid), read and set in local time
// (the system's time zone, through localtime_r) or in UTC, with ECMAScript's calendar
// arithmetic; toString in Flash's form "Fri Dec 18 03:04:05 GMT+0100 2026".
#include "flash/avm1/Builtins.h"

#include <QDateTime>
#include <ctime>

namespace gf::avm1 {
namespace {

// Turns millisecond counts into calendar fields and back, and hangs the Date class for scripts on
// that arithmetic. A getter reads the number in the object's primitive, shifts it to local time
// unless the UTC form was called, and lets split() break it into fields. A setter does the same,
// overwrites some fields, and goes back through join(), fromLocal() and setTime(). NaN stands for
// an invalid date all along this path. One native serves many script methods, told apart by the
// magic number that installDate() gives each.
constexpr double MsPerDay = 86400000.0;

// Days from 1 January 1970 to 1 January of year y, negative before 1970. The three floors count
// leap days: for 2000 it is 10950 + 7 - 0 + 0 = 10957.
double dayFromYear(double y)
{
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

bool leap(double y)
{
    const auto yi = static_cast<long long>(y);
    return (yi % 4 == 0 && yi % 100 != 0) || yi % 400 == 0;
}

// The mean year length gives a first guess that can be a year off near New Year, and the loops
// correct it. For day 365, 365 / 365.2425 floors to 0 and guesses 1970; the second loop moves on
// to 1971. Callers rule out NaN and infinity first.
double yearFromTime(double t)
{
    double y = std::floor(t / (MsPerDay * 365.2425)) + 1970;
    while (dayFromYear(y) * MsPerDay > t)
        --y;
    while (dayFromYear(y + 1) * MsPerDay <= t)
        ++y;
    return y;
}

// Days before each month, the second row for leap years; the last entry is the length of the year.
const int CumulativeDays[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                   {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Fields: year, month (0-11), date (1-31), hours, minutes, seconds, ms, weekday.
struct Fields {
    double f[8] = {};
};

Fields split(double t)
{
    Fields out;
    const double y = yearFromTime(t);
    const double day = std::floor(t / MsPerDay);
    const int inYear = int(day - dayFromYear(y));
    const int* cum = CumulativeDays[leap(y) ? 1 : 0];
    int m = 0;
    // Day 59 of the year, counted from 0, is 1 March in a common year (59 - 59 + 1) but 29
    // February in a leap year (59 - 31 + 1).
    while (m < 11 && inYear >= cum[m + 1])
        ++m;
    // fmod keeps the sign of t, so times before 1970 are lifted into the day: -1 becomes 86399999,
    // which is 23:59:59.999.
    double within = std::fmod(t, MsPerDay);
    if (within < 0)
        within += MsPerDay;
    out.f[0] = y;
    out.f[1] = m;
    out.f[2] = inYear - cum[m] + 1;
    out.f[3] = std::floor(within / 3600000);
    out.f[4] = std::fmod(std::floor(within / 60000), 60);
    out.f[5] = std::fmod(std::floor(within / 1000), 60);
    out.f[6] = std::fmod(within, 1000);
    // Day 0 was a Thursday, hence the 4 with Sunday as 0.
    double wd = std::fmod(day + 4, 7);
    out.f[7] = wd < 0 ? wd + 7 : wd;
    return out;
}

// The inverse of split(), which also accepts fields out of range and carries them over. The
// weekday is ignored, and any other field that isn't finite makes the result NaN.
double join(const Fields& in)
{
    for (int i = 0; i < 7; ++i)
        if (!std::isfinite(in.f[i]))
            return std::nan("");
    // Months carry into the year: month 14 is March of the next year, month -1 December of the
    // year before.
    const double y = in.f[0] + std::floor(in.f[1] / 12);
    double m = std::fmod(in.f[1], 12);
    if (m < 0)
        m += 12;
    // Checked before leap() casts the year to an integer and before the table lookup.
    if (std::fabs(y) > 400000)
        return std::nan("");
    // The date is simply added, so 32 January gives 1 February and date 0 the last day of the
    // month before.
    const double day = dayFromYear(y) + CumulativeDays[leap(y) ? 1 : 0][int(m)] + in.f[2] - 1;
    const double time = in.f[3] * 3600000 + in.f[4] * 60000 + in.f[5] * 1000 + in.f[6];
    const double t = day * MsPerDay + time;
    return std::fabs(t) <= 8.64e15 ? t : std::nan("");
}

// The system's offset from UTC at UTC time t, in ms.
double localOffset(double t)
{
    if (!std::isfinite(t))
        return 0;
    // Rounded down rather than towards zero, so that -1 ms belongs to second -1.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(std::clamp(t, -8.64e15, 8.64e15) / 1000));
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return 0;
    return double(local.tm_gmtoff) * 1000;
}

double toLocal(double t) { return t + localOffset(t); }
// The offset depends on UTC time, which isn't known yet. The inner call estimates it from the
// local value, and the outer one takes the offset at that estimate. NaN stays NaN.
double fromLocal(double local) { return local - localOffset(local - localOffset(local)); }

// Fills the caller's variable and returns a reference to that, so writing through it doesn't
// change the Date. Anything but a Date holding a number reads as NaN.
double& timeOf(Call& c, double& none)
{
    if (c.self && c.self->kind == Kind::Date && c.self->primitive.isNumber()) {
        // The value lives in the object; a reference into it would not survive the Value
        // wrapper, so natives write back through setTime below.
        none = c.self->primitive.asNumber();
        return none;
    }
    none = std::nan("");
    return none;
}

double getTime(Call& c)
{
    double t;
    return timeOf(c, t);
}

// Every change of a Date's value by a script passes here: fractions are cut towards zero, and
// values beyond 8.64e15 ms either way become NaN. Objects of another kind are left alone.
void setTime(Call& c, double t)
{
    if (c.self && c.self->kind == Kind::Date)
        c.self->primitive = std::isfinite(t) && std::fabs(t) <= 8.64e15 ? std::trunc(t) : std::nan("");
}

double nowMs()
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

// The Date kind set here is what timeOf(), setTime() and dateCtor() test for.
Object* allocateDate(Vm& vm, Object* proto)
{
    Object* o = vm.heap().make<Object>(proto, Kind::Date);
    o->primitive = nowMs();
    return o;
}

QString dateText(double t)
{
    if (!std::isfinite(t))
        return QStringLiteral("Invalid Date");
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const double offset = localOffset(t);
    const Fields f = split(t + offset);
    const int minutes = int(std::lround(offset / 60000));
    // Sign and size are printed apart, so -210 minutes gives "-0330".
    const int absMinutes = std::abs(minutes);
    return QStringLiteral("%1 %2 %3 %4:%5:%6 GMT%7%8%9 %10")
        .arg(QLatin1String(days[int(f.f[7])]), QLatin1String(months[int(f.f[1])]))
        .arg(int(f.f[2]))
        .arg(int(f.f[3]), 2, 10, QLatin1Char('0'))
        .arg(int(f.f[4]), 2, 10, QLatin1Char('0'))
        .arg(int(f.f[5]), 2, 10, QLatin1Char('0'))
        .arg(QLatin1Char(minutes < 0 ? '-' : '+'))
        .arg(absMinutes / 60, 2, 10, QLatin1Char('0'))
        .arg(absMinutes % 60, 2, 10, QLatin1Char('0'))
        .arg(qint64(f.f[0]));
}

// new Date(), new Date(ms), new Date(year, month[, date, hours, minutes, seconds, ms]).
Value dateCtor(Call& c)
{
    // Called without new, Date answers the current time as text.
    if (!c.construct || !c.self || c.self->kind != Kind::Date)
        return dateText(nowMs());
    if (c.args.empty() || (c.args.size() == 1 && c.args[0].isUndefined())) {
        setTime(c, nowMs());
    } else if (c.args.size() == 1) {
        setTime(c, argNumber(c, 0));
    } else {
        Fields f;
        // The date counts from 1, so a missing one can't stay 0 like the other fields.
        f.f[2] = 1;
        for (std::size_t i = 0; i < 7 && i < c.args.size(); ++i)
            f.f[i] = argNumber(c, i);
        // Whole years 0 to 99 mean 1900 to 1999: 85 becomes 1985, while 100 stays as it is.
        if (f.f[0] >= 0 && f.f[0] <= 99 && f.f[0] == std::trunc(f.f[0]))
            f.f[0] += 1900;
        setTime(c, fromLocal(join(f)));
    }
    return c.self;
}

// Reads its arguments as the constructor does, but as UTC, and answers the number rather than a
// Date.
Value utc(Call& c)
{
    Fields f;
    f.f[2] = 1;
    for (std::size_t i = 0; i < 7 && i < c.args.size(); ++i)
        f.f[i] = argNumber(c, i);
    if (f.f[0] >= 0 && f.f[0] <= 99 && f.f[0] == std::trunc(f.f[0]))
        f.f[0] += 1900;
    return join(f);
}

// getX and getUTCX: magic = field index, +8 for UTC; 16: getYear, 17: getTimezoneOffset.
Value getField(Call& c)
{
    const int magic = static_cast<FunctionObject*>(c.callee)->magic;
    const double t = getTime(c);
    if (!std::isfinite(t))
        return std::nan("");
    // Counted from local time to UTC, so the sign is turned: one hour east of UTC gives -60.
    if (magic == 17)
        return -localOffset(t) / 60000;
    const bool utcField = magic >= 8 && magic < 16;
    const Fields f = split(utcField ? t : toLocal(t));
    if (magic == 16)
        return f.f[0] - 1900;
    // For example, 13 is getUTCSeconds: 13 % 8 = 5.
    return f.f[magic % 8];
}

// setX and setUTCX: magic = first field set, +8 for UTC; 16: setYear. Later arguments set
// the fields after it (setHours(h, m, s, ms)).
Value setField(Call& c)
{
    const int magic = static_cast<FunctionObject*>(c.callee)->magic;
    const bool utcField = magic >= 8 && magic < 16;
    const int first = magic == 16 ? 0 : magic % 8;
    double t = getTime(c);
    // An invalid date counts as time 0 here, so setting a field can make it valid again.
    if (!std::isfinite(t))
        t = 0;
    Fields f = split(utcField ? t : toLocal(t));
    // Year, month and date setters stop at the date, the time setters at milliseconds; arguments
    // beyond that are ignored.
    const int last = first == 0 ? 2 : (first == 1 ? 2 : (first == 2 ? 2 : 6));
    for (int i = first, a = 0; i <= last && std::size_t(a) < c.args.size(); ++i, ++a)
        f.f[i] = argNumber(c, std::size_t(a));
    // With no argument the field becomes NaN, and join() then makes the whole date invalid.
    if (c.args.empty())
        f.f[first] = std::nan("");
    // Only setYear maps short years; setFullYear(99) means the year 99.
    if (magic == 16 && f.f[0] >= 0 && f.f[0] <= 99)
        f.f[0] += 1900;
    const double joined = join(f);
    setTime(c, utcField ? joined : fromLocal(joined));
    return getTime(c);
}

Value setTimeFn(Call& c)
{
    setTime(c, argNumber(c, 0));
    return getTime(c);
}

Value getTimeFn(Call& c) { return getTime(c); }
Value toStringFn(Call& c) { return dateText(getTime(c)); }

} // namespace

void installDate(Vm& vm)
{
    vm.dateProto = vm.newObject();
    Object* proto = vm.dateProto;
    FunctionObject* ctor = vm.defineClass("Date", dateCtor, proto, allocateDate);
    vm.method(ctor, "UTC", utc);
    // The position of a name is its index in Fields and its magic, so the order must match
    // split(). Day comes last and gets no setter, since the weekday follows from the date.
    const char* fields[] = {"FullYear", "Month", "Date", "Hours", "Minutes", "Seconds", "Milliseconds", "Day"};
    for (int i = 0; i < 8; ++i) {
        const QByteArray local = QByteArray("get") + fields[i], universal = QByteArray("getUTC") + fields[i];
        vm.method(proto, local.constData(), getField, i);
        vm.method(proto, universal.constData(), getField, i + 8);
        if (i < 7) {
            const QByteArray setLocal = QByteArray("set") + fields[i], setUniversal = QByteArray("setUTC") + fields[i];
            vm.method(proto, setLocal.constData(), setField, i);
            vm.method(proto, setUniversal.constData(), setField, i + 8);
        }
    }
    vm.method(proto, "getYear", getField, 16);
    vm.method(proto, "getTimezoneOffset", getField, 17);
    vm.method(proto, "setYear", setField, 16);
    vm.method(proto, "getTime", getTimeFn);
    vm.method(proto, "setTime", setTimeFn);
    vm.method(proto, "valueOf", getTimeFn);
    vm.method(proto, "toString", toStringFn);
}

} // namespace gf::avm1
