#pragma once

#include <cstdio>
#include <string>
#include <vector>

/** Rows of the speed tables: one value a column, 0 where nothing was measured. */
namespace tablerows
{
using Values = std::vector<double>;

/** a / b column by column; 0 where either is missing. */
inline Values ratio (const Values& a, const Values& b)
{
    Values r;

    for (size_t i = 0; i < a.size(); ++i)
        r.push_back (a[i] > 0.0 && b[i] > 0.0 ? a[i] / b[i] : 0.0);

    return r;
}

/** Keeps in `smallest` each column's smallest value measured so far. */
inline void keepSmallest (Values& smallest, const Values& values)
{
    for (size_t i = 0; i < smallest.size() && i < values.size(); ++i)
        if (values[i] > 0.0 && (smallest[i] <= 0.0 || values[i] < smallest[i]))
            smallest[i] = values[i];
}

/** `name` in `nameFormat`, then each value in `format`, a "-" `cellWidth` wide where missing. */
inline void print (const char* nameFormat, const std::string& name, const Values& values, const char* format, int cellWidth)
{
    std::printf (nameFormat, name.c_str());

    for (const double v : values)
        if (v > 0.0)
            std::printf (format, v);
        else
            std::printf ("%*s", cellWidth, "-");

    std::printf ("\n");
}
} // namespace tablerows
