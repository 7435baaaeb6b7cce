#include "AccessibleNames.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

void NameClearButton(QLineEdit& edit, const QString& name) {
    // Qt's button shows an action without a text; both get the name, so the
    // button reads it whichever it is asked through.
    for (QAction* action : edit.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            action->setText(name);
    for (QToolButton* button :
         edit.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        button->setAccessibleName(name);
        button->setToolTip(name);
    }
}
