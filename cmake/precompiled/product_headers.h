// The headers nearly every product unit includes, compiled once per build when the build uses
// precompiled headers (VELMO_PRECOMPILED_HEADERS). Each unit still includes what it uses.
#pragma once

#include <QtCore>
#include <QtGui>
#include <QtQml>
#include <QtQuick>

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
