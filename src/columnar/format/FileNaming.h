// File names of a CGel table: the column-set file of each set, and the one retry a reader
// makes with the "_quindara" suffix when a file cannot be opened under its name.
// Pure functions; safe from any thread.
#pragma once

#include <QString>

namespace cgel {

// The suffix that marks the files of this module.
inline const QString kQuindaraSuffix = QStringLiteral("_quindara");

// The column-set file of set `setNumber` (0, 1, ...) of the table whose main file is
// `mainName`: the main name cut at its last '.' when that lies after the last '/' and '\\',
// then ".NNN.cs_quindara" when the main name ends with "quindara" (case-sensitive), otherwise
// ".NNN.cs"; NNN is the set number in decimal with at least 3 digits.
// Example: sales.cgel_quindara -> sales.000.cs_quindara; sales.cgel -> sales.000.cs.
QString columnSetFileName(const QString& mainName, int setNumber);

enum class CgelFileRole { kMainFile, kColumnSetFile };

// The name to try when `name` cannot be opened, or a null QString when there is none.
// A main file: without the trailing "_quindara" when it has one, else with it appended.
// A column-set file: without the trailing "_quindara" when it has one, else none.
QString retryFileName(const QString& name, CgelFileRole role);

}  // namespace cgel
