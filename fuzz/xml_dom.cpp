// The XML DOM facade over libxml2: replies, form files and settings arrive through it.

#include "FuzzInput.h"

#include "qo_lib_rt/XmlDom.h"

NUX_FUZZ_TARGET(input) {
    nux::fuzz::ReadGuarded([&] {
        const qo::TXmlDocument document = (input.Selector() & 1) ? qo::TXmlDocument::Load(input.Rest().Text())
                                                                 : qo::TXmlDocument::LoadBytes(input.Rest().Bytes());
        // Writing the tree back walks every node the parser made.
        (void)document.Xml();
    });
}
