// The texts a widget or a painting draws, as the user reads them: a paint device that keeps each
// text drawn on it as one string (a wrapped name gives one string a line; a cut one ends in an
// ellipsis) and draws nothing else.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <climits>

namespace korb::test {

class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    QStringList texts;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        switch (m) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmWidthMM: return size_.width() * 254 / 960;
            case PdmHeightMM: return size_.height() * 254 / 960;
            case PdmNumColors: return INT_MAX;
            case PdmDepth: return 32;
            case PdmDpiX: case PdmPhysicalDpiX: return int(screen->logicalDotsPerInchX());
            case PdmDpiY: case PdmPhysicalDpiY: return int(screen->logicalDotsPerInchY());
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(QStringList& out) : QPaintEngine(AllFeatures), out_(out) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { out_ << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList& out_;
    };
    QSize size_;
    mutable Engine engine_{texts};
};

inline QStringList drawnTexts(QWidget* w) {
    QCoreApplication::processEvents();
    TextRecorder r(w->size());
    w->render(&r);
    return r.texts;
}

}  // namespace korb::test
