// QuindaraPluginInterface: what the host asks of a plug-in library.
//
// The host loads the library, gets its plug-in object (qt_plugin_instance), casts it to this
// interface with qt_metacast("QuindaraPluginInterface/1.0"), checks version() and creates
// actions by index. The order of the virtual operations is part of the binary interface
// between host and plug-ins: never reorder them. The unnamed operations are the host's; a
// plug-in answers them as documented.
#pragma once

#include <QtPlugin>

#include "host/ActionItem.h"
#include "host/XMLNode.h"

class QuindaraPluginInterface {
  public:
    virtual ~QuindaraPluginInterface() = default;
    // A new action for `index` (owned by the caller), or null when there is none.
    virtual ActionItem* createAction(int index, int flags) = 0;
    virtual void reserved2(int, int) = 0;
    // The interface version the plug-in was built for.
    virtual double version() = 0;
    virtual void* reserved4() = 0;
    virtual void* reserved5(int) = 0;
    virtual void* reserved6(XMLNode node, int, int) = 0;
};

#define QuindaraPluginInterface_iid "QuindaraPluginInterface/1.0"
Q_DECLARE_INTERFACE(QuindaraPluginInterface, QuindaraPluginInterface_iid)
