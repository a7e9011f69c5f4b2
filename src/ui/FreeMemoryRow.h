#pragma once

#include "ui/Row.h"

class QCheckBox;

namespace murvel {

class VoicePack;

// The switch that releases the voice pack from memory after a while without dictation.
class FreeMemoryRow : public Row {
    Q_OBJECT
public:
    explicit FreeMemoryRow(VoicePack& pack, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return m_toggle; }

private:
    VoicePack& m_pack;
    QCheckBox* m_toggle;
};

} // namespace murvel
