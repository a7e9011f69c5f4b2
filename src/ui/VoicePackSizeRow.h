#pragma once

#include "voicepack/ModelDownloadProgress.h"
#include "voicepack/VoicePackSize.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <map>
#include <optional>

class QButtonGroup;
class QRadioButton;

namespace murvel {

class Row;
class VoicePack;

// The choice between the two voice pack sizes, with the progress of a switch running in the
// background. Inside the setup flow's download step it is the bare choice. GUI thread only.
class VoicePackSizeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerIndent = 30;

    struct Facts {
        std::optional<VoicePackSize> size;
        std::optional<ModelDownloadProgress> switchProgress;
        std::optional<std::chrono::seconds> switchRemaining;
        std::optional<QString> switchProblem;
    };
    static QString detail(const Facts& facts);

    explicit VoicePackSizeRow(VoicePack& pack, bool isPartOfStep = false, QWidget* parent = nullptr);

    // The label above the choice; none inside the setup flow.
    Row* header() const { return m_header; }
    QRadioButton* option(VoicePackSize size) const { return m_options.at(size); }

private:
    void refresh();

    VoicePack& m_pack;
    Row* m_header = nullptr;
    QWidget* m_picker;
    QButtonGroup* m_group;
    std::map<VoicePackSize::Value, QRadioButton*> m_options;
};

} // namespace murvel
