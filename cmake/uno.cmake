# Generates the UNO type headers the code uses with cppumaker, and defines
# the interface target telvar::uno that carries the SDK's flags and rpath.
set(LO_PROGRAM_DIR /usr/lib/libreoffice/program CACHE PATH "LibreOffice program folder")
set(LO_SDK_DIR /usr/lib/libreoffice/sdk CACHE PATH "LibreOffice SDK folder")
find_program(CPPUMAKER cppumaker HINTS ${LO_SDK_DIR}/bin REQUIRED)

# Add a type here when the code starts to use it.
set(TELVAR_UNO_TYPES
  com.sun.star.uno.XComponentContext
  com.sun.star.uno.DeploymentException
  com.sun.star.lang.XMultiComponentFactory
  com.sun.star.lang.XMultiServiceFactory
  com.sun.star.lang.XComponent
  com.sun.star.lang.XServiceInfo
  com.sun.star.lang.DisposedException
  com.sun.star.bridge.UnoUrlResolver
  com.sun.star.bridge.XUnoUrlResolver
  com.sun.star.connection.NoConnectException
  com.sun.star.frame.Desktop
  com.sun.star.frame.XDesktop
  com.sun.star.frame.XComponentLoader
  com.sun.star.beans.XPropertySet
  com.sun.star.beans.PropertyValue
  com.sun.star.beans.XMaterialHolder
  com.sun.star.beans.XExactName
  com.sun.star.script.XInvocation2
  com.sun.star.script.XInvocationAdapterFactory2
  com.sun.star.script.Invocation
  com.sun.star.script.XTypeConverter
  com.sun.star.script.Converter
  com.sun.star.reflection.theCoreReflection
  com.sun.star.reflection.XIdlReflection
  com.sun.star.reflection.XIdlClass
  com.sun.star.reflection.InvocationTargetException
  com.sun.star.table.TableBorder
  com.sun.star.table.BorderLine
  com.sun.star.sheet.XSpreadsheetDocument
  com.sun.star.sheet.XSpreadsheets
  com.sun.star.sheet.XSpreadsheet
  com.sun.star.sheet.XCellRangeData
  com.sun.star.table.XCell
  com.sun.star.table.XCellRange
  com.sun.star.container.XIndexAccess
  com.sun.star.util.XCloseable
  com.sun.star.frame.XModel
  com.sun.star.frame.XController
  com.sun.star.frame.XFrame
  com.sun.star.awt.XWindow
  com.sun.star.connection.Connector
  com.sun.star.connection.XConnector
  com.sun.star.connection.XConnection
  com.sun.star.bridge.BridgeFactory
  com.sun.star.bridge.XBridgeFactory2
  com.sun.star.bridge.XBridge
  com.sun.star.lang.XSingleServiceFactory
  com.sun.star.lang.IllegalArgumentException
  com.sun.star.beans.UnknownPropertyException
  com.sun.star.script.InvocationInfo
  com.sun.star.script.MemberType
  com.sun.star.script.CannotConvertException
  com.sun.star.reflection.XIdlMethod
  com.sun.star.reflection.XIdlField2
  com.sun.star.sheet.XSpreadsheetView
  com.sun.star.sheet.XViewFreezable
  com.sun.star.style.XStyleFamiliesSupplier
  com.sun.star.table.CellHoriJustify
  com.sun.star.text.XText
  com.sun.star.uno.XWeak
  com.sun.star.beans.XIntrospectionAccess
  com.sun.star.beans.MethodConcept
  com.sun.star.beans.PropertyConcept
  com.sun.star.lang.XTypeProvider
  com.sun.star.uno.XAggregation
)
list(JOIN TELVAR_UNO_TYPES ";" _uno_types)
set(UNO_GEN_DIR ${CMAKE_BINARY_DIR}/uno-headers)
set(_uno_stamp ${UNO_GEN_DIR}/.stamp)
add_custom_command(
  OUTPUT ${_uno_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${UNO_GEN_DIR}
  COMMAND ${CPPUMAKER} -Gc -O${UNO_GEN_DIR} "-T${_uno_types}"
          ${LO_PROGRAM_DIR}/types.rdb ${LO_PROGRAM_DIR}/types/offapi.rdb
  COMMAND ${CMAKE_COMMAND} -E touch ${_uno_stamp}
  DEPENDS ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Generating UNO type headers"
  VERBATIM)
add_custom_target(uno_headers DEPENDS ${_uno_stamp})

add_library(telvar_uno INTERFACE)
add_library(telvar::uno ALIAS telvar_uno)
add_dependencies(telvar_uno uno_headers)
target_include_directories(telvar_uno SYSTEM INTERFACE /usr/include/libreoffice ${UNO_GEN_DIR})
target_compile_definitions(telvar_uno INTERFACE LINUX UNX CPPU_ENV=gcc3)
target_link_directories(telvar_uno INTERFACE ${LO_SDK_DIR}/lib ${LO_PROGRAM_DIR})
target_link_libraries(telvar_uno INTERFACE uno_cppuhelpergcc3 uno_cppu uno_sal)
target_link_options(telvar_uno INTERFACE "LINKER:-rpath,${LO_PROGRAM_DIR}")
