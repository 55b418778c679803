// Found before Qt's header of the same name by the program's model alone
// (ctxviewer/CMakeLists.txt). Every header of Qt Gui, Qt Widgets and Qt Print
// Support includes it, also one named through Qt's own folder
// (<QtWidgets/QWidget>), which the model's Qt Core include path reaches: such
// an include fails to compile in the model.
#error "The program's model is built without Qt Gui and Qt Widgets: windows belong to the window library"
