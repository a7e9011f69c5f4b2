#pragma once

#include <QWidget>

namespace murvel {

// "Allowed" beside a green checkmark: a permission that is granted, in settings.
class AllowedLabel : public QWidget {
    Q_OBJECT
public:
    explicit AllowedLabel(QWidget* parent = nullptr);
};

} // namespace murvel
