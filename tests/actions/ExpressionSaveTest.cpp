// Saving graphs that hold Calculator and FilterRows with qrun --save: every setting that differs
// from its default is written back in its fixed place and form, and a saved graph saves the same.
#include <gtest/gtest.h>

#include "QrunSandbox.h"

namespace {

// The input is written the way a person might write it. It holds every attribute that differs from
// its default, attributes spread over several lines, and expressions given as attributes. It also
// has an OutputVar with blank text, isNumber used in place of meta, and names, notes, formats and
// expressions that need XML escapes in attributes and in text.
const char kGraph[] =
    "<Graph>\n"
    "  <CsvRead id='src' file='in.csv' types='K,F,U'/>\n"
    "  <Calculator id='calc' in='src' castToKey1='1' castToKey2='0' castToKey3='2' addN='0'\n"
    "      abortWhenError='0' useJIT='0' addNow='1' seed='0' elapsedTimeUnit='3' isUTC='0'\n"
    "      referenceTime='20000101 00:00:00' dateFormat='dd&lt;MM&gt;&apos;yy'>\n"
    "    <InputVars>\n"
    "      <InputVar column='a' meta='F' value='nan'/>\n"
    "      <InputVar column='t' label='tx' isNumber='0' value='&amp;x'/>\n"
    "      <InputVar column='id' label='key' meta='K' value='2.5'/>\n"
    "      <InputVar label='v' meta='F'><s>a</s><s>b</s></InputVar>\n"
    "    </InputVars>\n"
    "    <OutputVars>\n"
    "      <OutputVar name='NewVar'/>\n"
    "      <OutputVar name='e&amp;&lt;&apos;&quot;' notes='n &lt;1&gt; &amp; &apos;q&apos;'/>\n"
    "      <OutputVar name='kt' meta='S' notes='text'>  </OutputVar>\n"
    "      <OutputVar name='k2' meta='K' isInput='1' update='1'>a &lt; 2 &amp;&amp; a &gt; 0 ? "
    "1 : \"q\"</OutputVar>\n"
    "      <OutputVar name='txt' isNumber='0' expression=\"t // '!'\"/>\n"
    "      <OutputVar name='fk' meta='K' isNumber='1'>1</OutputVar>\n"
    "    </OutputVars>\n"
    "  </Calculator>\n"
    "  <FilterRows id='flt' in='calc' truncate='1' addN='0' abortWhenError='0' useJIT='0'\n"
    "      comments='c &lt;&amp;&gt; &apos;x&apos;' addNowS='1' dateFormatType='2'\n"
    "      emptyETToNull='0' castToET1='1' castToET2='3' elapsedTimeUnit='7'>\n"
    "    <Expression>a &lt; 2 &amp;&amp; a &gt; \"0\"</Expression>\n"
    "    <InputVars><InputVar column='a' meta='F'/></InputVars>\n"
    "  </FilterRows>\n"
    "  <FilterRows id='limit' in='calc' Expression='_n &lt; 5'/>\n"
    "  <Calculator id='defaults' in='flt:1'/>\n"
    "  <FilterRows id='plain' in='defaults'/>\n"
    "  <CsvWrite id='out' in='plain:1' file='out.csv'/>\n"
    "</Graph>\n";

// The exact text qrun --save prints for kGraph. Each action gains a version attribute and fixed
// indentation, and expressions given as attributes move into element text. In that text, '<' and
// '&' stay escaped while '>' is written as is. An OutputVar with no expression is saved as _null,
// and one of meta S with blank text as _nullS, while the NewVar ones keep empty text. isNumber='0'
// becomes meta='U', and fk loses both meta='K' and isNumber='1'. The FilterRows attributes come in
// one fixed order with comments last, "_n < 5" gains truncate='1', and the Calculator with no
// settings gets one OutputVar NewVar.
const char kSaved[] =
    "<Graph>\n"
    "<CsvRead id='src' version='1' file='in.csv' types='K,F,U'/>\n"
    "<Calculator id='calc' in='src' version='2.08' castToKey1='1' castToKey2='0' castToKey3='2' "
    "addN='0' abortWhenError='0' useJIT='0' addNow='1' seed='0' elapsedTimeUnit='3' isUTC='0' "
    "referenceTime='20000101 00:00:00' dateFormat='dd&lt;MM&gt;&apos;yy'>\n"
    "  <InputVars>\n"
    "    <InputVar column='a' meta='F' value='nan'/>\n"
    "    <InputVar column='t' label='tx' isNumber='0' value='&amp;x'/>\n"
    "    <InputVar column='id' label='key' meta='K' value='2.5'/>\n"
    "    <InputVar label='v' meta='F'>\n"
    "      <s>a</s>\n"
    "      <s>b</s>\n"
    "    </InputVar>\n"
    "  </InputVars>\n"
    "  <OutputVars>\n"
    "    <OutputVar name='NewVar'></OutputVar>\n"
    "    <OutputVar name='e&amp;&lt;&apos;&quot;' notes='n &lt;1&gt; &amp; "
    "&apos;q&apos;'>_null</OutputVar>\n"
    "    <OutputVar name='kt' meta='S' notes='text'>_nullS</OutputVar>\n"
    "    <OutputVar name='k2' meta='K' isInput='1' update='1'>a &lt; 2 &amp;&amp; a > 0 ? 1 : "
    "\"q\"</OutputVar>\n"
    "    <OutputVar name='txt' meta='U'>t // '!'</OutputVar>\n"
    "    <OutputVar name='fk'>1</OutputVar>\n"
    "  </OutputVars>\n"
    "</Calculator>\n"
    "<FilterRows id='flt' in='calc' version='2.08' truncate='1' addN='0' abortWhenError='0' "
    "useJIT='0' addNowS='1' elapsedTimeUnit='7' dateFormatType='2' emptyETToNull='0' "
    "castToET1='1' castToET2='3' comments='c &lt;&amp;&gt; &apos;x&apos;'>\n"
    " <Expression>a &lt; 2 &amp;&amp; a > \"0\"</Expression>\n"
    " <InputVars>\n"
    "    <InputVar column='a' meta='F'/>\n"
    " </InputVars>\n"
    "</FilterRows>\n"
    "<FilterRows id='limit' in='calc' version='2.08' truncate='1'>\n"
    " <Expression>_n &lt; 5</Expression>\n"
    " <InputVars>\n"
    " </InputVars>\n"
    "</FilterRows>\n"
    "<Calculator id='defaults' in='flt:1' version='2.08'>\n"
    "  <InputVars>\n"
    "  </InputVars>\n"
    "  <OutputVars>\n"
    "    <OutputVar name='NewVar'></OutputVar>\n"
    "  </OutputVars>\n"
    "</Calculator>\n"
    "<FilterRows id='plain' in='defaults' version='2.08'>\n"
    " <Expression></Expression>\n"
    " <InputVars>\n"
    " </InputVars>\n"
    "</FilterRows>\n"
    "<CsvWrite id='out' in='plain:1' version='1' file='out.csv'/>\n"
    "</Graph>\n";

// The graph is saved twice: first kGraph, then the printed text of that first save, written back
// as saved.xml. The first save must exit 0, leave standard error empty and print kSaved exactly.
// The second save must print the same text again, so saving a saved graph changes nothing.
TEST(ExpressionActionsSave, WritesEverySettingBackAndSavesTheSavedGraphTheSame) {
    QrunSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    ASSERT_TRUE(sandbox.write(QStringLiteral("g.xml"), kGraph));

    const QrunSandbox::Result first =
        sandbox.run({QStringLiteral("g.xml"), QStringLiteral("--save")});
    // The exit code and the output are checked only when qrun finished.
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out.toStdString(), std::string(kSaved));
    EXPECT_EQ(first.err, QByteArray());

    ASSERT_TRUE(sandbox.write(QStringLiteral("saved.xml"), first.out));
    const QrunSandbox::Result second =
        sandbox.run({QStringLiteral("saved.xml"), QStringLiteral("--save")});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out.toStdString(), first.out.toStdString());
}

}  // namespace
