// TfrmOdbcFavorites, "Favorite Queries": edits the stored favourites (label, data source, SQL).
// The registry is rewritten only when the dialog closes with OK: the items in list order become
// the keys Fav1 to FavN and the keys after them are deleted.
#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace korb {

class TfrmOdbcFavorites : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOdbcFavorites(QWidget* parent = nullptr);

    // The labels of the list, in order (the main window's favourites menu after OK).
    QStringList Labels() const;

    void ItemClicked(QTreeWidgetItem* item);
    void Add();
    void Update();
    void Delete();
    void Clear();
    // Writes the list to the registry.
    void Save();

    void accept() override;

private:
    bool validate();
    void fill(QTreeWidgetItem* item);
    void updateActions();

    QTreeWidget* lvQueries_;
    QLineEdit* ledLabel_;
    QLineEdit* ledDataSource_;
    QPlainTextEdit* memoSql_;
    QAction* actFavUpdate_;
};

}  // namespace korb
