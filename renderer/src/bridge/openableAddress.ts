/**
 * The host's rule for addresses it hands to the desktop, so the page (and the host's own
 * script, which is built from this file) offers nothing the host would refuse: http, https,
 * mailto or tel (the scheme in any case), then a word character and one more; no control
 * character or line separator anywhere; and a mail address carries no field but the ones a mail link needs.
 * The host's copy is `permissions::validate_open_url`; the cases both must agree on are in
 * tests/open_url_cases.json.
 */
const OPENABLE = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/i;

// C0, DEL, C1 and the line and paragraph separators: a line break inside an address reaches
// the handler's command line whole.
const CONTROL = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/;

/** The fields a mail link may fill in; `attach` and its kin would hand over local files. */
const MAIL_FIELDS = new Set(['to', 'cc', 'subject', 'body']);

// A field's name may be written with escapes ("%61ttach") and in any case; the mail program
// reads it decoded. Only ASCII letters are folded, as the host does.
const fieldName = (text: string) =>
  text
    .replace(/%([0-9A-Fa-f]{2})/g, (_, hex: string) => String.fromCharCode(parseInt(hex, 16)))
    .replace(/[A-Z]/g, (letter) => letter.toLowerCase());

function mailFieldsAllowed(url: string): boolean {
  const query = url.indexOf('?');
  if (query < 0) return true;
  for (const field of url.slice(query + 1).split('&')) {
    if (field === '') continue;
    const equals = field.indexOf('=');
    if (equals < 0 || !MAIL_FIELDS.has(fieldName(field.slice(0, equals)))) return false;
  }
  return true;
}

export function openableAddress(url: string): boolean {
  if (!OPENABLE.test(url) || CONTROL.test(url)) return false;
  return !/^mailto:/i.test(url) || mailFieldsAllowed(url);
}
