#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "core/ClassTree.h"
#include "graph/FamilyDiagram.h"
#include "graph/GraphvizLayout.h"

class ClassTreeModel;
class Dialogs;
class DiagramPicture;
class QCheckBox;
class QGraphicsScene;
class QGraphicsView;
class QPushButton;
class QSpinBox;
class QTimer;

// A class's family laid out by Graphviz, in a window of its own beside the
// tree: zoomed with the wheel, fitted with Ctrl+0, panned by dragging. A
// click on a class's box picks that class; the fields above the diagram set
// its depth and its number of boxes. It follows the tree it shows: a change
// draws the family again, and once the class leaves the tree the window closes.
class DiagramWindow : public QWidget {
    Q_OBJECT

  public:
    // Levels of descendants the depth field offers, past any class library.
    static constexpr int kMostLevels = 99;
    // Boxes the field offers; Graphviz takes seconds past these (it allows up to
    // graph::kMostBoxes).
    static constexpr int kMostBoxesOffered = 9999;

    DiagramWindow(ClassTreeModel& model, Dialogs& dialogs, QWidget* parent);

    // Shows the family of `node` and brings the window to the front.
    void showFamily(core::TreeNode node);
    // The class the diagram is of; none while the window is closed.
    core::TreeNode subject() const { return m_subject; }
    graph::FamilyLimits limits() const;
    // The family as the tree holds it now, which an export writes.
    graph::FamilyDiagram family() const;
    // What is on show: the boxes and their layout, in the scene's coordinates.
    const graph::FamilyDiagram& shownDiagram() const { return m_diagram; }
    const graph::LaidOutDiagram& shownLayout() const { return m_laidOut; }
    // Whether a diagram is on show; not while the tree has changed under it.
    bool showsDiagram() const;
    // The box under a point of the scene; -1 for none.
    int boxAt(QPointF scenePoint) const;
    // The whole diagram in view.
    void fitDiagram();

    QGraphicsView* view() const { return m_view; }
    QSpinBox* depthField() const { return m_depthField; }
    QCheckBox* wholeBranchBox() const { return m_wholeBranchBox; }
    QSpinBox* maxBoxesField() const { return m_maxBoxesField; }
    QPushButton* exportButton() const { return m_exportButton; }

  signals:
    // A box of the class was clicked, or one of its children left out.
    void classChosen(core::TreeNode node);
    void exportRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // How a diagram drawn again is put in the view: as a new class's at
    // first, or at the zoom of the one it replaces.
    enum class View { Start, Kept };
    // Lays out the subject's family again and shows it, centred on the class.
    void redraw(View view);
    // The tree changed: what is drawn may name nodes no longer there, so it
    // goes from the screen until the tree is drawn again, once the change is over.
    void treeChanged();
    void forgetTree();
    // Draws the family again when it differs from what was drawn, else shows that again.
    void refresh();
    void showStartView();
    void centreOnSubject();
    void zoomAround(double factor, QPointF viewPoint);
    void clickAt(QPointF viewPoint);
    void showError(const std::exception& e);

    ClassTreeModel& m_model;
    Dialogs& m_dialogs;
    core::TreeNode m_subject;
    graph::FamilyDiagram m_diagram;
    graph::LaidOutDiagram m_laidOut;
    // The captions and units drawn, box by box, to tell whether a change touched them.
    std::vector<std::string> m_drawnTexts;
    bool m_stale = false;

    QSpinBox* m_depthField;
    QCheckBox* m_wholeBranchBox;
    QSpinBox* m_maxBoxesField;
    QPushButton* m_exportButton;
    QGraphicsScene* m_scene;
    QGraphicsView* m_view;
    DiagramPicture* m_picture;
    QTimer* m_refreshTimer;
    // Where the left button went down on the view, to tell a click from a drag.
    QPoint m_pressedAt;
    bool m_pressed = false;
};
