// html: one self-contained page of a log. The records are written into the page as they are
// read (so memory stays bounded); its script builds the summary, the chart, the list and the
// timeline from them.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <string>

#include "logtool/tool.h"

namespace logtool {
namespace {

// Records with more text than this show their beginning on the page.
constexpr size_t kPageText = 64 << 10;

const char kHead[] = R"page(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:">
<title>)page";

const char kStyle[] = R"page(</title>
<style>
body{font:13px/1.4 system-ui,sans-serif;margin:0;color:#222;background:#fafafa}
header{padding:10px 16px;background:#234;color:#fff}
header h1{font-size:16px;margin:0}
header div{font-size:12px;opacity:.85}
section{padding:8px 16px}
h2{font-size:14px;margin:8px 0}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
td,th{padding:2px 8px;border-bottom:1px solid #ddd;text-align:right;white-space:nowrap}
td:first-child,th:first-child,.rv{text-align:left}
#top{display:flex;gap:24px;flex-wrap:wrap;align-items:flex-start}
.bar{fill:#6a8fb5}.fail{fill:#c0392b}
#chart text{font-size:11px;fill:#333}
#timeline{width:100%;height:200px;border:1px solid #ccc;background:#fff;cursor:crosshair;display:block}
#filters{display:flex;gap:10px;flex-wrap:wrap;align-items:center;margin-bottom:6px}
#main{display:flex;gap:12px}
#list{height:480px;overflow-y:auto;border:1px solid #ccc;background:#fff;flex:0 0 470px;position:relative;font-family:monospace;font-size:12px}
#list .row{position:absolute;left:0;right:0;height:20px;line-height:20px;padding:0 6px;white-space:pre;overflow:hidden;cursor:pointer}
#list .row:hover{background:#eef}
#list .row.sel{background:#cde}
#list .row.failed{color:#b00;font-weight:bold}
#detail{flex:1;height:480px;overflow:auto;margin:0;border:1px solid #ccc;background:#fff;padding:6px;font-size:12px}
.note{color:#666;font-size:12px}
</style></head><body>
<header><h1 id="title"></h1><div id="headinfo"></div></header>
<section><div id="top"><div><h2>Summary</h2><table id="summary"></table></div>
<div><h2>Calls and failures per function</h2><svg id="chart" width="560" height="10"></svg></div></div></section>
<section id="tlsec"><h2>Timeline <span class="note">(one lane per thread; wheel zooms, drag pans, click a bar for its record)</span></h2><canvas id="timeline"></canvas></section>
<section><h2>Records</h2><div id="filters">
<label>Function <select id="ffn"><option value="">all</option></select></label>
<label>Return value <select id="frv"><option value="">all</option></select></label>
<label>Session <input id="fses" size="8" placeholder="any"></label>
<label>Thread <select id="fth"><option value="">all</option></select></label>
<label><input type="checkbox" id="ffail"> failures only</label>
<span id="count"></span></div>
<div id="main"><div id="list"></div><pre id="detail">Click a record to see it.</pre></div></section>
<script>
"use strict";
// One row per record: number, function, return value, thread, start (us since the first call),
// duration (us), session, line, text, complete.
const R=[
)page";

const char kScript[] = R"page(];
const rows=R.map(r=>({n:r[0],fn:FN[r[1]],rv:r[2]<0?"":RV[r[2]],th:r[3],t0:r[4],d:r[5],ses:r[6],line:r[7],text:r[8],done:r[9]}));
rows.sort((a,b)=>a.line-b.line);
const byNumber=new Map();rows.forEach((r,i)=>{r.i=i;if(!byNumber.has(r.n))byNumber.set(r.n,r)});
const failed=r=>!r.done||(r.rv!==""&&r.rv!=="CKR_OK");
const $=id=>document.getElementById(id);
$("title").textContent="ombrel log "+INFO.name;
$("headinfo").textContent="target "+INFO.target+" \u00b7 started "+INFO.started+(INFO.options?" \u00b7 options: "+INFO.options:"")+(INFO.problem?" \u00b7 "+INFO.problem:"");
// Summary and chart.
const per=new Map();
for(const r of rows){let f=per.get(r.fn);if(!f){f={fn:r.fn,calls:0,failed:0,rvs:new Map(),d:[]};per.set(r.fn,f)}
f.calls++;if(failed(r))f.failed++;const k=r.done?r.rv:"(no return)";if(k)f.rvs.set(k,(f.rvs.get(k)||0)+1);if(r.d>=0)f.d.push(r.d)}
const fns=[...per.values()].sort((a,b)=>b.calls-a.calls||(a.fn<b.fn?-1:1));
const timed=rows.some(r=>r.d>=0);
const fmt=v=>v.toFixed(3);
const pct=(s,p)=>s[Math.max(1,Math.ceil(p/100*s.length))-1];
function cell(tr,text,cls){const td=document.createElement("td");td.textContent=text;if(cls)td.className=cls;tr.appendChild(td)}
{const t=$("summary");const h=document.createElement("tr");
for(const c of ["Function","Calls","Failed"].concat(timed?["Total us","Mean us","p50 us","p99 us","Max us"]:[],["Return values"])){const th=document.createElement("th");th.textContent=c;if(c==="Return values")th.className="rv";h.appendChild(th)}
t.appendChild(h);let calls=0,fails=0;
for(const f of fns){const tr=document.createElement("tr");calls+=f.calls;fails+=f.failed;cell(tr,f.fn);cell(tr,f.calls);cell(tr,f.failed);
if(timed){if(f.d.length){const s=f.d.slice().sort((a,b)=>a-b);const tot=s.reduce((a,b)=>a+b,0);cell(tr,fmt(tot));cell(tr,fmt(tot/s.length));cell(tr,fmt(pct(s,50)));cell(tr,fmt(pct(s,99)));cell(tr,fmt(s[s.length-1]))}else for(let k=0;k<5;k++)cell(tr,"-")}
cell(tr,[...f.rvs].sort((a,b)=>b[1]-a[1]).map(e=>e[0]+" "+e[1]).join(", "),"rv");t.appendChild(tr)}
const tr=document.createElement("tr");cell(tr,"Total");cell(tr,calls);cell(tr,fails);t.appendChild(tr)}
{const svg=$("chart"),NS="http://www.w3.org/2000/svg",max=Math.max(1,...fns.map(f=>f.calls)),W=220,H=16;
svg.setAttribute("height",fns.length*H+4);
fns.forEach((f,i)=>{const y=i*H+2;const lab=document.createElementNS(NS,"text");lab.setAttribute("x",0);lab.setAttribute("y",y+11);lab.textContent=f.fn;svg.appendChild(lab);
const b=document.createElementNS(NS,"rect");b.setAttribute("class","bar");b.setAttribute("x",170);b.setAttribute("y",y);b.setAttribute("height",H-4);b.setAttribute("width",Math.max(1,W*f.calls/max));svg.appendChild(b);
if(f.failed){const e=document.createElementNS(NS,"rect");e.setAttribute("class","fail");e.setAttribute("x",170);e.setAttribute("y",y);e.setAttribute("height",H-4);e.setAttribute("width",Math.max(1,W*f.failed/max));svg.appendChild(e)}
const n=document.createElementNS(NS,"text");n.setAttribute("x",174+W*f.calls/max);n.setAttribute("y",y+11);n.textContent=f.calls+(f.failed?" ("+f.failed+" failed)":"");svg.appendChild(n)})}
// Filters and the list: only the rows in view are in the document.
const ROW=20;let shown=rows,selected=null;
function options(sel,values){for(const v of values){const o=document.createElement("option");o.value=String(v);o.textContent=String(v);sel.appendChild(o)}}
options($("ffn"),[...new Set(rows.map(r=>r.fn))].sort());
options($("frv"),[...new Set(rows.map(r=>r.done?r.rv:"(no return)").filter(v=>v!==""))].sort());
const threads=[...new Set(rows.filter(r=>r.th>=0).map(r=>r.th))].sort((a,b)=>a-b);
options($("fth"),threads);
function applyFilters(){const fn=$("ffn").value,rv=$("frv").value,ses=$("fses").value.trim(),th=$("fth").value,fo=$("ffail").checked;
shown=rows.filter(r=>(!fn||r.fn===fn)&&(!rv||(r.done?r.rv:"(no return)")===rv)&&(!ses||r.ses===ses)&&(!th||String(r.th)===th)&&(!fo||failed(r)));
$("count").textContent=shown.length===rows.length?rows.length+" records":shown.length+" of "+rows.length+" records";
const list=$("list");list.scrollTop=0;renderList();drawTimeline()}
const list=$("list"),spacer=document.createElement("div");list.appendChild(spacer);
function renderList(){spacer.style.height=shown.length*ROW+"px";for(const el of [...list.querySelectorAll(".row")])el.remove();
const first=Math.floor(list.scrollTop/ROW),last=Math.min(shown.length,first+Math.ceil(list.clientHeight/ROW)+2);
for(let i=first;i<last;i++){const r=shown[i],d=document.createElement("div");d.className="row"+(failed(r)?" failed":"")+(r===selected?" sel":"");d.style.top=i*ROW+"px";
d.textContent=String(r.n).padStart(4)+"  "+r.fn+"  "+(r.done?r.rv:"(no return)")+(r.th>=0?"  thread "+r.th:"");d.dataset.n=r.n;d.onclick=()=>show(r);list.appendChild(d)}}
list.addEventListener("scroll",renderList);
function show(r){selected=r;$("detail").textContent=r.text;const i=shown.indexOf(r);
if(i>=0&&(i*ROW<list.scrollTop||i*ROW>list.scrollTop+list.clientHeight-ROW))list.scrollTop=Math.max(0,i*ROW-list.clientHeight/2);renderList();drawTimeline()}
for(const id of ["ffn","frv","fth","ffail"])$(id).addEventListener("change",applyFilters);
$("fses").addEventListener("input",applyFilters);
// Timeline: one lane per thread, a bar per call from its start for its duration.
const tl=rows.filter(r=>r.t0>=0),canvas=$("timeline");
const lanes=threads.length?threads:[-1],laneOf=new Map(lanes.map((t,i)=>[t,i]));
let v0=0,v1=1;
if(tl.length){v0=Math.min(...tl.map(r=>r.t0));v1=Math.max(...tl.map(r=>r.t0+Math.max(0,r.d)));if(v1<=v0)v1=v0+1;const pad=(v1-v0)*0.02;v0-=pad;v1+=pad}else $("tlsec").style.display="none";
const LANE=22,TOP=4,LEFT=70;
function geometry(){const w=canvas.clientWidth;canvas.height=TOP+lanes.length*LANE+18;canvas.style.height=canvas.height+"px";if(canvas.width!==w)canvas.width=w;return w}
const xOf=(t,w)=>LEFT+(t-v0)/(v1-v0)*(w-LEFT-4);
function barBox(r,w){const x=xOf(r.t0,w),x2=xOf(r.t0+Math.max(0,r.d),w);return{x:x,y:TOP+(laneOf.get(r.th)||0)*LANE+3,w:Math.max(2,x2-x),h:LANE-6}}
function drawTimeline(){if(!tl.length)return;const w=geometry(),c=canvas.getContext("2d");c.clearRect(0,0,canvas.width,canvas.height);c.font="11px sans-serif";
lanes.forEach((t,i)=>{c.fillStyle=i%2?"#f4f4f4":"#fff";c.fillRect(0,TOP+i*LANE,canvas.width,LANE);c.fillStyle="#333";c.fillText(t<0?"calls":"thread "+t,4,TOP+i*LANE+15)});
const vis=new Set(shown);
for(const r of tl.concat(selected&&selected.t0>=0?[selected]:[])){const b=barBox(r,w);if(b.x+b.w<LEFT||b.x>w)continue;c.fillStyle=r===selected?"#f39c12":failed(r)?"#c0392b":vis.has(r)?"#4a78a8":"#c8d4e0";c.fillRect(Math.max(LEFT,b.x),b.y,b.w,b.h)}
c.fillStyle="#555";c.fillText(fmt(Math.max(0,v0))+" us",LEFT,canvas.height-4);const e=fmt(v1)+" us";c.fillText(e,w-4-c.measureText(e).width,canvas.height-4)}
// The bar under the pointer: calls that pass the filters first, then the nearest start.
function barAt(x,y){const w=canvas.clientWidth,vis=new Set(shown);let best=null,score=0;
for(const r of tl){const b=barBox(r,w);if(x>=b.x-1&&x<=b.x+b.w+1&&y>=b.y&&y<=b.y+b.h){const s=(vis.has(r)?0:1e9)+Math.abs(b.x-x);if(!best||s<score){best=r;score=s}}}return best}
let drag=null;
canvas.addEventListener("mousedown",e=>{drag={x:e.offsetX,v0:v0,v1:v1,moved:false}});
canvas.addEventListener("mousemove",e=>{if(!drag)return;const dx=e.offsetX-drag.x;if(Math.abs(dx)>3)drag.moved=true;if(!drag.moved)return;const per=(drag.v1-drag.v0)/(canvas.clientWidth-LEFT-4);v0=drag.v0-dx*per;v1=drag.v1-dx*per;drawTimeline()});
canvas.addEventListener("mouseup",e=>{const d=drag;drag=null;if(d&&d.moved)return;const r=barAt(e.offsetX,e.offsetY);if(r)show(r)});
canvas.addEventListener("wheel",e=>{e.preventDefault();const w=canvas.clientWidth,t=v0+(e.offsetX-LEFT)/(w-LEFT-4)*(v1-v0),k=e.deltaY<0?0.8:1.25;v0=t-(t-v0)*k;v1=t+(v1-t)*k;drawTimeline()},{passive:false});
window.addEventListener("resize",()=>{renderList();drawTimeline()});
// Where the bar of call n is on the screen (for scripted checks of the page).
window.ombrelBar=n=>{const r=byNumber.get(n);if(!r||r.t0<0)return null;const b=barBox(r,canvas.clientWidth),o=canvas.getBoundingClientRect();return{x:o.left+canvas.clientLeft+b.x+Math.min(b.w/2,4),y:o.top+canvas.clientTop+b.y+b.h/2}};
applyFilters();
</script></body></html>
)page";

// A JSON string that can stand inside a script element.
void script_string(std::string_view s, std::string *out) {
  std::string t;
  json_string(s, &t);
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '<' && i + 1 < t.size() && (t[i + 1] == '/' || t[i + 1] == '!'))
      *out += "\\u003c";
    else
      *out += t[i];
  }
}

void html_text(std::string_view s, std::string *out) {
  for (char c : s) {
    switch (c) {
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '&':
        *out += "&amp;";
        break;
      case '"':
        *out += "&quot;";
        break;
      default:
        *out += c;
    }
  }
}

// Microseconds since the epoch of "2026-12-24T17:41:55.123456Z", or -1.
double start_us(const std::string &iso) {
  struct tm tm = {};
  int usec = 0;
  if (iso.size() != 27 ||
      sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
             &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &usec) != 7)
    return -1;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<double>(timegm(&tm)) * 1e6 + usec;
}

// The session a record is about: its hSession argument, or the handle C_OpenSession returned.
std::string session_of(const logread::Record &r) {
  for (size_t i = r.args_at; i < r.first.size(); ++i)
    if (r.first[i].compare(0, 11, "hSession = ") == 0) return r.first[i].substr(11);
  if (r.returned())
    for (size_t i = r.results_at; i < r.second.size(); ++i)
      if (r.second[i].compare(0, 13, "*phSession = ") == 0) return r.second[i].substr(13);
  return std::string();
}

struct Index {
  std::map<std::string, int> ids;
  std::vector<std::string> names;
  int of(const std::string &s) {
    auto it = ids.find(s);
    if (it != ids.end()) return it->second;
    const int id = static_cast<int>(names.size());
    ids.emplace(s, id);
    names.push_back(s);
    return id;
  }
};

}  // namespace

int html(const std::string &log, FILE *out) {
  Index fns, rvs;
  std::string o, text, started, target, options;
  double first_start = -1;
  o += kHead;
  html_text(log, &o);
  o += kStyle;
  auto row = [&](const logread::Record &r) {
    text.clear();
    record_text(r, &text);
    if (!r.complete) text += "\n(NO RETURN: the call had not returned when the log ended)\n";
    if (text.size() > kPageText) {
      const size_t more = text.size() - kPageText;
      text.resize(kPageText);
      text += "\n... (" + std::to_string(more) + " more bytes in the log)\n";
    }
    double t0 = -1;
    if (!r.started.empty()) {
      t0 = start_us(r.started);
      if (t0 >= 0 && first_start < 0) first_start = t0;
      if (t0 >= 0) t0 -= first_start;
    }
    char num[160];
    snprintf(num, sizeof num, "[%lld,%d,%d,%lld,%.3f,%.3f,", r.number, fns.of(r.function),
             r.returned() ? rvs.of(r.rv) : -1, r.thread, t0, r.has_duration ? r.duration_us : -1.0);
    o += num;
    script_string(session_of(r), &o);
    o += "," + std::to_string(r.line) + ",";
    script_string(text, &o);
    o += r.complete ? ",1],\n" : ",0],\n";
  };
  const int status = read_log(log, {}, [&](logread::Event e, logread::Reader &r) {
    if (e == logread::Event::header) {
      started = r.header().started;
      target = r.header().target;
      for (const std::string &w : r.header().options) options += (options.empty() ? "" : " ") + w;
    } else if ((e == logread::Event::first && r.record().complete) || e == logread::Event::second ||
               e == logread::Event::unfinished) {
      row(r.record());
    }
    if (o.size() > (1 << 16)) {
      fwrite(o.data(), 1, o.size(), out);
      o.clear();
    }
  });
  o += "];\nconst FN=[";
  for (size_t i = 0; i < fns.names.size(); ++i) {
    if (i > 0) o += ',';
    script_string(fns.names[i], &o);
  }
  o += "],RV=[";
  for (size_t i = 0; i < rvs.names.size(); ++i) {
    if (i > 0) o += ',';
    script_string(rvs.names[i], &o);
  }
  o += "];\nconst INFO={name:";
  script_string(log, &o);
  o += ",target:";
  script_string(target, &o);
  o += ",started:";
  script_string(started, &o);
  o += ",options:";
  script_string(options, &o);
  o += ",problem:";
  script_string(status == 0 ? "" : "the log is not whole: see the records up to where it ends", &o);
  o += "};\n";
  // The record array is closed above; the script's own text follows.
  o += std::string_view(kScript).substr(3);
  fwrite(o.data(), 1, o.size(), out);
  return status;
}

}  // namespace logtool
