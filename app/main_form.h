#pragma once
// The main window: the folder tree, the signal table page with its tool bar
// and number fields, and the settings page. Every component is a named child
// (objectName = its name). The work of the tool buttons lives in
// main_form_config.cpp, main_form_excel.cpp and main_form_calc.cpp.

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>

#include "settings/settings.h"
#include "platform/text/executable_folder.h"

class QAction;
class QCheckBox;
class QFileIconProvider;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QTreeView;
class TOpenOffice;
class TSpinEdit;

namespace telvar::signal_list {
class SignalTable;
class SignalTableModel;
}  // namespace telvar::signal_list

// Set by ReadButtonClick to the number of lines it read.
extern int LineCount;

class TMainForm : public QMainWindow, public telvar::settings::SettingsFields {
    Q_OBJECT
public:
    // `executableFolder` (ending in "/") is where "conf_csv.ini" is read and
    // written and what a relative default folder is taken from.
    explicit TMainForm(QString executableFolder = telvar::text::ExecutableFolder(), QWidget* parent = nullptr);
    ~TMainForm() override;

    // Event handlers, each called through RunHandler.
    void FormCreate();
    void FormShow();
    void ShellTreeView1Change();
    void ReadButtonClick();
    void BitBtn1Click();
    void SpinEditChange();
    void SaveButtonClick();
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void ToolButton6Click();
    void ToolButton7Click();

    // Work methods.
    void LoadSignalFile(const QString& fileName);
    void WriteReceptionConfig();
    void WriteRetransmissionConfig();
    void ExportExcelForm2();
    void ExportCalcForm1();
    void ExportCalcForm2();

    const telvar::signal_list::SignalTable& table() const;
    int channelNumber() const;     // SE_Nom_Chanell
    int remoteUnitNumber() const;  // SE_Nomer_KP
    const QString& executableFolder() const { return executableFolder_; }
    QString shellRoot() const { return shellRoot_; }

    bool FLoading = false;
    // The office connection and document of the Calc reports, kept between runs.
    std::unique_ptr<TOpenOffice> FOpenOffice;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createImageLists();
    void createTree();
    void createTablePage();
    void createSettingsPage();
    void createActions();
    void createPages();
    void createEnterKey();
    void readSettings();
    void setShellRoot(QString root);
    void showFixedRow();
    void call(void (TMainForm::*handler)());

    QString executableFolder_;
    QString shellRoot_;
    std::unique_ptr<QFileIconProvider> shellIcons_;

    QList<QIcon> ImageList1;  // tool bar pictures, 32 x 32
    QList<QIcon> ImlsTab;     // tab pictures, 16 x 16

    QSplitter* Splitter1 = nullptr;
    QTreeView* ShellTreeView1 = nullptr;
    QFileSystemModel* ShellModel = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet3 = nullptr;

    QToolBar* ToolBar2 = nullptr;
    QAction* ToolButton5 = nullptr;
    QAction* ToolButton1 = nullptr;
    QAction* ToolButton2 = nullptr;
    QAction* ToolButton3 = nullptr;
    QAction* ToolButton4 = nullptr;
    QAction* ToolButton6 = nullptr;
    QAction* ToolButton7 = nullptr;

    QWidget* Panel1 = nullptr;
    QLabel* Label8 = nullptr;
    TSpinEdit* SE_Nom_Chanell = nullptr;
    QLabel* Label10 = nullptr;
    TSpinEdit* SE_Nomer_KP = nullptr;

    QTableView* StringGrid1 = nullptr;
    telvar::signal_list::SignalTableModel* StringGrid1Model = nullptr;

    QLabel* Label3 = nullptr;
    QLineEdit* Editdir = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* EnterFileEdit = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* E_Shapka_Table = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* E_Shablon = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* E_Shablon2 = nullptr;
    QCheckBox* CB_Vich = nullptr;
    QLabel* Label4 = nullptr;
    TSpinEdit* SpinEdit = nullptr;
};

extern TMainForm* MainForm;
