#include "DiagramWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BusyCursor.h"
#include "ClassTreeModel.h"
#include "Dialogs.h"
#include "DisplayText.h"
#include "MessageBoxes.h"
#include "SongFont.h"

namespace {

constexpr QSize kFirstSize(900, 600);
// Each notch of the wheel zooms by this much; no further out or in than these.
constexpr double kZoomPerNotch = 1.15;
constexpr double kLeastZoom = 0.05;
constexpr double kMostZoom = 20.0;
// A wheel notch, in the eighths of a degree QWheelEvent counts.
constexpr double kNotch = 120.0;
// A diagram opens at its own size, or made smaller to fit, but not below
// this, where its names are still read easily; Ctrl+0 fits it whole.
constexpr double kLeastStartZoom = 0.6;
// Room around the diagram, in points, so its edge boxes need not touch the window's edge.
constexpr double kMargin = 12.0;

// Set, the window tells on standard error how long the first paint of each
// diagram took from the request, for measuring by hand.
constexpr char kTimingVariable[] = "ORVESSA_DIAGRAM_TIMING";

// What a box shows, with the node it picks: what tells one drawing from another.
std::vector<std::string> boxTexts(const graph::FamilyDiagram& diagram) {
    std::vector<std::string> texts;
    texts.reserve(diagram.Boxes.size());
    for (std::size_t i = 0; i < diagram.Boxes.size(); ++i) {
        const graph::FamilyBox& box = diagram.Boxes[i];
        texts.push_back(std::to_string(box.Node->Id()) + ' ' + std::to_string(box.LeftOut) + ' ' +
                        (box.IsSubject ? '*' : '-') + ' ' + std::to_string(diagram.ParentBox[i]) +
                        ' ' + std::string(box.Node->Caption()) + '\t' +
                        std::string(box.Node->UnitName()));
    }
    return texts;
}

}  // namespace

// The SVG drawn in the scene's coordinates, which are the SVG's own: drawn
// from its vectors at each paint, its text stays sharp at every zoom.
class DiagramPicture : public QGraphicsItem {
  public:
    DiagramPicture() { setCacheMode(NoCache); }

    void load(const std::string& svg) {
        prepareGeometryChange();
        m_renderer.load(QByteArray::fromStdString(svg));
        m_rect = m_renderer.isValid() ? m_renderer.viewBoxF() : QRectF();
    }
    void timeNextPaint() { m_sinceRequest.start(); }

    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        m_renderer.render(painter, m_rect);
        if (m_sinceRequest.isValid()) {
            std::fprintf(stderr, "diagram painted %.1f ms after the request\n",
                         m_sinceRequest.nsecsElapsed() / 1e6);
            m_sinceRequest.invalidate();
        }
    }

  private:
    QSvgRenderer m_renderer;
    QRectF m_rect;
    QElapsedTimer m_sinceRequest;
};

DiagramWindow::DiagramWindow(ClassTreeModel& model, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_model(model),
      m_dialogs(dialogs),
      m_depthField(new QSpinBox(this)),
      m_wholeBranchBox(new QCheckBox(QString::fromUtf8("全部"), this)),
      m_maxBoxesField(new QSpinBox(this)),
      m_exportButton(new QPushButton(QString::fromUtf8("导出…"), this)),
      m_scene(new QGraphicsScene(this)),
      m_view(new QGraphicsView(m_scene, this)),
      m_picture(new DiagramPicture),
      m_refreshTimer(new QTimer(this)) {
    setObjectName("inheritanceDiagramWindow");
    setFont(songFont());
    resize(kFirstSize);

    m_depthField->setObjectName("diagramDepth");
    m_depthField->setRange(1, kMostLevels);
    m_depthField->setValue(graph::FamilyLimits().Depth);
    m_wholeBranchBox->setObjectName("diagramWholeBranch");
    m_maxBoxesField->setObjectName("diagramMaxBoxes");
    m_maxBoxesField->setRange(1, kMostBoxesOffered);
    m_maxBoxesField->setValue(graph::FamilyLimits().MaxBoxes);
    // A number typed digit by digit is drawn once, when it is complete.
    m_depthField->setKeyboardTracking(false);
    m_maxBoxesField->setKeyboardTracking(false);
    m_exportButton->setObjectName("diagramExport");

    auto* fields = new QHBoxLayout;
    auto* depthLabel = new QLabel(QString::fromUtf8("深度："), this);
    depthLabel->setBuddy(m_depthField);
    auto* maxBoxesLabel = new QLabel(QString::fromUtf8("最多框数："), this);
    maxBoxesLabel->setBuddy(m_maxBoxesField);
    fields->addWidget(depthLabel);
    fields->addWidget(m_depthField);
    fields->addWidget(m_wholeBranchBox);
    fields->addSpacing(16);
    fields->addWidget(maxBoxesLabel);
    fields->addWidget(m_maxBoxesField);
    fields->addStretch();
    fields->addWidget(m_exportButton);

    m_view->setObjectName("diagramView");
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    // The wheel zooms around the pointer, placed by hand: Qt's anchor reads
    // the pointer's place from the desktop, not from the event.
    m_view->setTransformationAnchor(QGraphicsView::NoAnchor);
    m_view->setResizeAnchor(QGraphicsView::AnchorViewCenter);
    m_view->setBackgroundBrush(Qt::white);
    m_view->viewport()->installEventFilter(this);
    m_scene->addItem(m_picture);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_view, 1);

    auto* fit = new QAction(this);
    fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    addAction(fit);
    connect(fit, &QAction::triggered, this, &DiagramWindow::fitDiagram);

    // The same class with other limits keeps the zoom the user chose.
    connect(m_depthField, &QSpinBox::valueChanged, this, [this] { redraw(View::Kept); });
    connect(m_maxBoxesField, &QSpinBox::valueChanged, this, [this] { redraw(View::Kept); });
    connect(m_wholeBranchBox, &QCheckBox::toggled, this, [this](bool whole) {
        m_depthField->setEnabled(!whole);
        redraw(View::Kept);
    });
    connect(m_exportButton, &QPushButton::clicked, this, &DiagramWindow::exportRequested);

    // The tree's changes come in bursts (an import adds thousands of classes),
    // so the family is looked at again once, when the burst is over.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);
    connect(m_refreshTimer, &QTimer::timeout, this, &DiagramWindow::refresh);
    connect(
        &m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex& parent, int first, int last) {
            if (!m_subject) return;
            for (int row = first; row <= last; ++row)
                if (m_subject->IsInBranchOf(m_model.nodeFromIndex(m_model.index(row, 0, parent)))) {
                    forgetTree();
                    return;
                }
            treeChanged();
        });
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, &DiagramWindow::forgetTree);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &DiagramWindow::treeChanged);
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &DiagramWindow::treeChanged);
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // The selection moving on changes only a node's image.
                if (roles != QList<int>{Qt::DecorationRole}) treeChanged();
            });
}

graph::FamilyLimits DiagramWindow::limits() const {
    return {.Depth = m_wholeBranchBox->isChecked() ? graph::kWholeBranch : m_depthField->value(),
            .MaxBoxes = m_maxBoxesField->value()};
}

graph::FamilyDiagram DiagramWindow::family() const {
    return m_subject ? graph::SelectFamily(m_subject, limits()) : graph::FamilyDiagram();
}

bool DiagramWindow::showsDiagram() const {
    return isVisible() && !m_stale && m_picture->isVisible() && !m_diagram.Boxes.empty();
}

void DiagramWindow::showFamily(core::TreeNode node) {
    if (!node) return;
    m_subject = node;
    if (qEnvironmentVariableIsSet(kTimingVariable)) m_picture->timeNextPaint();
    show();
    raise();
    activateWindow();
    redraw(View::Start);
}

void DiagramWindow::redraw(View view) {
    m_refreshTimer->stop();
    m_stale = false;
    m_picture->hide();
    m_diagram = {};
    m_laidOut = {};
    m_drawnTexts.clear();
    if (!m_subject) return;
    setWindowTitle(QString::fromUtf8("继承图 - ") + fromCp936(m_subject->Caption()));
    try {
        const BusyCursor busy;
        graph::FamilyDiagram diagram = graph::SelectFamily(m_subject, limits());
        graph::LaidOutDiagram laidOut = graph::LayOutDiagram(diagram);
        m_picture->load(laidOut.Svg);
        m_drawnTexts = boxTexts(diagram);
        m_diagram = std::move(diagram);
        m_laidOut = std::move(laidOut);
    } catch (const std::exception& e) {
        m_diagram = {};
        m_laidOut = {};
        m_drawnTexts.clear();
        showError(e);
        return;
    }
    m_picture->show();
    const QRectF drawn = m_picture->boundingRect();
    m_scene->setSceneRect(drawn.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    if (view == View::Start) {
        showStartView();
    } else {
        centreOnSubject();
    }
}

void DiagramWindow::treeChanged() {
    if (!m_subject) return;
    m_stale = true;
    m_picture->hide();
    m_refreshTimer->start();
}

void DiagramWindow::forgetTree() {
    m_subject = nullptr;
    m_refreshTimer->stop();
    m_picture->hide();
    m_diagram = {};
    m_laidOut = {};
    m_drawnTexts.clear();
    close();
}

void DiagramWindow::refresh() {
    if (!m_subject || !isVisible()) return;
    bool same = false;
    try {
        same = boxTexts(graph::SelectFamily(m_subject, limits())) == m_drawnTexts;
    } catch (const std::exception&) {
        // Drawing it again tells the user why it cannot be drawn.
    }
    if (!same) {
        redraw(View::Kept);
        return;
    }
    m_stale = false;
    m_picture->show();
}

void DiagramWindow::showStartView() {
    const QRectF whole = m_scene->sceneRect();
    const QSizeF room = m_view->viewport()->size();
    const double fitting = std::min(room.width() / whole.width(), room.height() / whole.height());
    const double zoom = std::clamp(fitting, kLeastStartZoom, 1.0);
    m_view->setTransform(QTransform::fromScale(zoom, zoom));
    centreOnSubject();
}

void DiagramWindow::centreOnSubject() {
    // The class itself in the middle: a wide family may not fit.
    const auto subject = std::find_if(m_diagram.Boxes.begin(), m_diagram.Boxes.end(),
                                      [](const graph::FamilyBox& box) { return box.IsSubject; });
    const std::size_t index = subject - m_diagram.Boxes.begin();
    if (index < m_laidOut.Boxes.size()) {
        const graph::BoxPlace& place = m_laidOut.Boxes[index];
        m_view->centerOn(place.Left + place.Width / 2, place.Top + place.Height / 2);
    } else {
        m_view->centerOn(m_scene->sceneRect().center());
    }
}

void DiagramWindow::fitDiagram() {
    m_view->fitInView(m_scene->sceneRect(), Qt::KeepAspectRatio);
}

void DiagramWindow::zoomAround(double factor, QPointF viewPoint) {
    const double zoom = m_view->transform().m11();
    factor = std::clamp(zoom * factor, kLeastZoom, kMostZoom) / zoom;
    const QPointF scenePoint = m_view->mapToScene(viewPoint.toPoint());
    m_view->scale(factor, factor);
    // The point under the pointer stays under it, as far as the scroll bars reach.
    const QPointF shift = m_view->mapFromScene(scenePoint) - viewPoint;
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value() +
                                            std::lround(shift.x()));
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() +
                                          std::lround(shift.y()));
}

int DiagramWindow::boxAt(QPointF scenePoint) const {
    for (std::size_t i = 0; i < m_laidOut.Boxes.size(); ++i) {
        const graph::BoxPlace& place = m_laidOut.Boxes[i];
        if (QRectF(place.Left, place.Top, place.Width, place.Height).contains(scenePoint))
            return static_cast<int>(i);
    }
    return -1;
}

void DiagramWindow::clickAt(QPointF viewPoint) {
    // Boxes of a tree that changed may name nodes no longer there.
    if (!showsDiagram()) return;
    const int box = boxAt(m_view->mapToScene(viewPoint.toPoint()));
    if (box < 0 || box >= static_cast<int>(m_diagram.Boxes.size())) return;
    // A box of children left out stands for them under their parent, whose
    // family then shows them first, as its children come before other
    // descendants; the boxes grow to take them all, and the field says so.
    const core::TreeNode node = m_diagram.Boxes[box].Node;
    if (m_diagram.Boxes[box].LeftOut > 0) {
        const int needed = std::min(node->Level() + 1 + node->ChildCount(), kMostBoxesOffered);
        if (m_maxBoxesField->value() < needed) {
            const QSignalBlocker quiet(m_maxBoxesField);
            m_maxBoxesField->setValue(needed);
        }
    }
    m_subject = node;
    emit classChosen(node);
    if (m_subject == node) redraw(View::Start);
}

bool DiagramWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport()) {
        switch (event->type()) {
            case QEvent::Wheel: {
                auto* wheel = static_cast<QWheelEvent*>(event);
                const double notches = wheel->angleDelta().y() / kNotch;
                if (notches != 0) zoomAround(std::pow(kZoomPerNotch, notches), wheel->position());
                return true;
            }
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                m_pressed = mouse->button() == Qt::LeftButton;
                m_pressedAt = mouse->position().toPoint();
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // A press and release in one place is a click; further apart, a drag.
                if (m_pressed && mouse->button() == Qt::LeftButton &&
                    (mouse->position().toPoint() - m_pressedAt).manhattanLength() <
                        QApplication::startDragDistance()) {
                    m_pressed = false;
                    clickAt(mouse->position());
                }
                m_pressed = false;
                break;
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DiagramWindow::closeEvent(QCloseEvent* event) {
    // Closed, the window no longer follows the tree; the next request names its class.
    m_subject = nullptr;
    m_refreshTimer->stop();
    QWidget::closeEvent(event);
}

void DiagramWindow::showError(const std::exception& e) {
    showMessage(m_dialogs, exceptionText(QString::fromStdString(e.what())),
                applicationTitle(QCoreApplication::applicationFilePath()), MessageKind::Error);
}
