# The polkit action the device-owner check asks for before a saved password is shown or copied.
install(FILES ${CMAKE_SOURCE_DIR}/resources/app.tolva.browser.policy DESTINATION share/polkit-1/actions)
