# The board's build settings: the addresses its hyperlink boxes hand to the
# desktop shell and the contact number its advert line shows. Nothing is read
# at run time, so these are the only place they are chosen. The defaults are
# placeholders: a reserved example domain, a chat link of the messenger's
# usual form and a number of zeros.
#   cmake -B build -DSFX_SHOP_ADDRESS=... -DSFX_MESSENGER_ADDRESS=... -DSFX_CONTACT_NUMBER="123 456 789"

# The online-shop item page that all three shop boxes open.
set(SFX_SHOP_ADDRESS "https://shop.example.com/item" CACHE STRING
    "Address the three shop hyperlink boxes open")
# The messenger chat link of the contact box (超级链接框4).
set(SFX_MESSENGER_ADDRESS "tencent://message/?uin=000000000" CACHE STRING
    "Messenger chat link of the contact hyperlink box")
# The messenger account number in the advert line: three groups of three
# digits with single blanks, so the line keeps its fixed length of 114 bytes.
set(SFX_CONTACT_NUMBER "000 000 000" CACHE STRING
    "Contact number in the advert line, written \"ddd ddd ddd\"")

if(NOT SFX_CONTACT_NUMBER MATCHES "^[0-9][0-9][0-9] [0-9][0-9][0-9] [0-9][0-9][0-9]$")
  message(FATAL_ERROR "SFX_CONTACT_NUMBER is \"${SFX_CONTACT_NUMBER}\": it must be nine digits "
                      "in three groups of three with single blanks, like \"123 456 789\"")
endif()

# The project's home page, named in the AppStream metadata of the installed
# program; its screenshot is expected at <address>/window.png. The reversed
# host name is the AppStream component id (sfxboard.example.com gives
# com.example.sfxboard), so it must be an https address of its own host.
set(SFX_PROJECT_ADDRESS "https://sfxboard.example.com" CACHE STRING
    "Home page of the project, https, named in the AppStream metadata")
if(NOT SFX_PROJECT_ADDRESS MATCHES "^https://[a-z0-9-]+(\\.[a-z0-9-]+)+(/.*)?$")
  message(FATAL_ERROR "SFX_PROJECT_ADDRESS is \"${SFX_PROJECT_ADDRESS}\": it must be an https "
                      "address with a host name, like \"https://sfxboard.example.com\"")
endif()

# Names made from the project's host: AppStream insists on a reverse-DNS
# component id, the host reversed (SFX_APPSTREAM_ID); the running board's
# name on the session bus is the same id, with what D-Bus names forbid
# mended: a hyphen becomes an underscore, a label that starts with a digit
# gets one in front (SFX_BUS_NAME).
string(REGEX REPLACE "^https://([^/]+).*$" "\\1" sfx_project_host "${SFX_PROJECT_ADDRESS}")
string(REPLACE "." ";" sfx_host_labels "${sfx_project_host}")
list(REVERSE sfx_host_labels)
list(JOIN sfx_host_labels "." SFX_APPSTREAM_ID)
string(REPLACE "-" "_" SFX_BUS_NAME "${SFX_APPSTREAM_ID}")
string(REGEX REPLACE "(^|\\.)([0-9])" "\\1_\\2" SFX_BUS_NAME "${SFX_BUS_NAME}")
